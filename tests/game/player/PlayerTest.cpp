#include <gtest/gtest.h>

#include "game/player/GameSetupSettings.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;

namespace {

struct PlayerTest : OfflineScene {
    Player* player = nullptr;
    std::unique_ptr<FigureBuilder> figure;

    void SetUp() override {
        figure = std::make_unique<FigureBuilder>(*rt, "Alice");
        player = &BuildStandardFigure(*figure);
    }
    // Writes the clock without running a frame, so nothing else in the scene changes.
    void AdvanceClockTo(float seconds) { rt->Time().time = seconds; }
};

}  // namespace

TEST_F(PlayerTest, InvulnerableStrictlyBeforeTheWindowEnds) {
    struct Case {
        float length, hitAt, now;
        bool invulnerable;
    };
    // The window runs from the hit up to but not including hit + length: with a hit at 10 and
    // length 2, 11.99 is inside and 12 is outside.
    const Case cases[] = {
        {2, 10, 10, true},  // at the hit
        {2, 10, 11.99f, true},
        {2, 10, 12, false},  // exactly at the end
        {2, 10, 13, false},
        {0, 10, 10, false},  // a window of no length
        {0, 0, 0, false},
    };
    for (const Case& c : cases) {
        GameSetupSettings settings;
        settings.DamageInvulnerabilityTime = c.length;
        // All cases share one player, so each Init has to replace the length of the case before.
        player->Init(settings);
        player->_lastTimeHit = c.hitAt;
        AdvanceClockTo(c.now);
        EXPECT_EQ(player->IsInvulnerable(), c.invulnerable) << "length " << c.length << ", hit at " << c.hitAt
                                                             << ", now " << c.now;
    }
}

TEST_F(PlayerTest, NeverInvulnerableBeforeInit) {
    AdvanceClockTo(5);
    player->TakeDamage();
    // The hit is recorded even before Init, but with no window set it protects from nothing.
    EXPECT_FLOAT_EQ(player->_lastTimeHit, 5);
    EXPECT_FALSE(player->IsInvulnerable());
}

TEST_F(PlayerTest, TakeDamageAfterInitWithDefaultsGivesThreeSecondsOfTheGameClock) {
    player->Init(GameSetupSettings{});
    Steps(10);
    float hit = rt->Time().time;
    player->TakeDamage();
    EXPECT_TRUE(player->IsInvulnerable());
    // 2.9 seconds is inside the window; with another 0.2 the clock is about 3.1 past the hit and
    // outside it.
    rt.StepSeconds(2.9f, STEP);
    EXPECT_TRUE(player->IsInvulnerable());
    rt.StepSeconds(0.2f, STEP);
    EXPECT_GE(rt->Time().time, hit + 3);
    EXPECT_FALSE(player->IsInvulnerable());
}

TEST_F(PlayerTest, SpawnedOnceOnItsFirstFrame) {
    BusRecorder bus;
    // SetUp runs no frame, so the recorder is in place before the figure's first one.
    bus.Subscribe();
    Steps(3);
    ASSERT_EQ(bus.spawned.size(), 1u);
    EXPECT_EQ(bus.spawned[0], player);
}

TEST_F(PlayerTest, LosingTheLastLimbKillsOnceWithOneEventAndOneLogLine) {
    BusRecorder bus;
    bus.Subscribe();
    Steps(1);
    player->SetControlling(true);
    ASSERT_TRUE(Testing::Found(player->Controller(), "the controller").IsEnabled());
    figure->LimbOf("UpperArmLeft").Detach({{1, 0}, 5});
    EXPECT_FALSE(player->IsDead());
    figure->LimbOf("HandRight").Detach({{1, 0}, 5});  // the lower arm and the hand
    // The right upper arm is still attached, so the figure lives until the next detachment.
    EXPECT_FALSE(player->IsDead());
    figure->LimbOf("UpperArmRight").Detach({{1, 0}, 5});
    EXPECT_TRUE(player->IsDead());
    EXPECT_TRUE(Testing::Found(player->Limbs(), "the limb controller").Limbs().empty());
    EXPECT_FALSE(Testing::Found(player->Controller(), "the controller").IsEnabled()) << "death stops control";

    player->OnAllLimbsDetached();  // a second notification changes nothing
    ASSERT_EQ(bus.deaths.size(), 1u);
    EXPECT_EQ(bus.deaths[0], player);
    int lines = 0;
    // The comparison adds 1 for each log entry with exactly this text.
    for (auto& e : rt.Log().Captured()) lines += e.text == "Player Alice is dead!";
    EXPECT_EQ(lines, 1);
}

TEST_F(PlayerTest, SetControllingFalseOnTheLocalCopyReleasesTheGrab) {
    MainCamera();
    PointerCatcher();
    Steps(1);
    player->SetControlling(true);
    PlayerController& controller = Testing::Found(player->Controller(), "the controller");
    // Grabs by a direct call, so no pointer input is needed. The release below is checked without
    // a step, so SetControlling must do it at once.
    controller.Grab(figure->PartOf("Torso"), {0, 0, 0});
    ASSERT_TRUE(controller.IsGrabbing());
    player->SetControlling(false);
    EXPECT_FALSE(controller.IsGrabbing());
    EXPECT_FALSE(controller.IsEnabled());
    EXPECT_EQ(controller.SpringJoint(), nullptr);
}

// Every figure comes from the one template, so the owner's colour tells them apart in logs and
// event lines; past the palette the actor number does. A name given by hand stays.
TEST_F(PlayerTest, AFigureOfTheTemplateIsNamedAfterItsOwnersColour) {
    struct Case {
        const char* authored;
        int owner;  // 0: a view without an owner
        const char* named;
    };
    const Case cases[] = {
        {"Player", 1, "Blue"}, {"Player", 2, "Yellow"}, {"Player", 7, "7"},
        {"Player", 0, "Player"},      {"Alice", 2, "Alice"},
    };
    int views = 0;
    for (const Case& c : cases) {
        GameObject* root = nullptr;
        {
            Runtime::CreationBatch batch(*rt);  // the view has its owner before the creation hooks
            root = &rt->CreateGameObject(c.authored);
            auto& view = root->AddComponent<NetworkView>();
            if (c.owner > 0) view.Assign(c.owner * int(VIEW_ID_BLOCK) + ++views, c.owner, {});
            root->AddComponent<Player>();
        }
        EXPECT_EQ(root->Name(), c.named) << c.authored << " of actor " << c.owner;
    }
}
