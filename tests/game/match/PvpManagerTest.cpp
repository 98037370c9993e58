// Spawning and registration of the figures by the PvP manager, between participants of one room.

#include <algorithm>
#include <set>

#include "tests/game/match/MatchKit.h"
#include "tests/support/Harness.h"

using namespace MatchKit;

namespace {

// Lets the participants of one room spawn their figures, then checks where the figures stand, who
// has registered them, which setup steps ran and who may control them. The fixture's tests open a
// room and step frames until the expected number of figures is registered everywhere, and only
// then look at any state. Figures are compared between participants by network view id, because
// each participant has its own copy of every figure. The last test does without the fixture and
// loads a scene offline that lacks the player template.
class PvpManagerTest : public MatchLockstep {
protected:
    std::set<int> RegisteredViews(int i) {
        // A set drops duplicates, so a figure registered twice shows only in the size of
        // PlayerList, which has its own check below.
        std::set<int> views;
        for (const Ref<Player>& p : Manager<PvpManager>(i)->PlayerList()) views.insert(ViewIdOf(p.Get()));
        return views;
    }
};

bool Near(Vec3 a, Vec3 b) { return Vec3::Distance(a, b) < 1e-4f; }

}  // namespace

TEST_F(PvpManagerTest, EachFigureSpawnsAtItsActorsPointTurnedToThePointsUp) {
    SceneOptions options = SceneOptions().Spawns({{{-4, 1}, 90}, {{5, -2}, 180}, {{0, 6}, -30}});  // 180: upside down
    Room(2, options);
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(2); }));
    for (int owner = 0; owner < 2; ++owner) {
        int actor = P(owner).Client().LocalActor();
        // An actor number of 0 would become a huge index in the cast to size_t below.
        ASSERT_GE(actor, 1);
        // Actor numbers start at 1: actor 2 takes index 1, the point (5, -2) turned by 180
        // degrees, so its up is (0, -1).
        const Spawn& spawn = options.spawns[size_t(actor - 1)];
        Quat turned = Quat::Euler(0, 0, spawn.degrees);
        Player* own = FigureOf(owner, owner);
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(Near(own->GetTransform().GetPosition(), Vec3(spawn.position))) << "actor " << actor;
        EXPECT_TRUE(Near(own->GetTransform().Up(), turned * Vec3::Up())) << "actor " << actor;
        // With two participants, 1 - owner is the other one. FigureOf takes the viewer first and
        // the owner second.
        Player* copy = FigureOf(1 - owner, owner);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(Near(copy->GetTransform().GetPosition(), Vec3(spawn.position))) << "remote copy of actor " << actor;
    }
}

TEST_F(PvpManagerTest, EveryParticipantRegistersEveryFigureOnceAndFramesOnlyItsOwn) {
    Room(3, SceneOptions());
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(3); }));
    // A late second registration gets time to show up before the lists are counted.
    Frames(10);
    std::set<int> everyone = RegisteredViews(0);
    ASSERT_EQ(everyone.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Manager<PvpManager>(i)->PlayerList().size(), 3u) << "each figure once; participant " << i;
        EXPECT_EQ(RegisteredViews(i), everyone) << "participant " << i;
        Runtime::Scope scope(P(i).Rt());
        auto* group = P(i).Rt().FindObjectOfType<CameraTargetGroup>();
        // A remote figure framed by mistake would show here as a second target.
        ASSERT_EQ(group->targets.size(), 1u) << "participant " << i;
        const CameraTargetGroup::Target& target = group->targets[0];
        EXPECT_EQ(target.target.Get(), FigureOf(i, i)->CameraTarget()) << "participant " << i;
        EXPECT_EQ(target.weight, 1.0f);
        EXPECT_EQ(target.radius, CAMERA_VIEW_RADIUS);
    }
}

TEST_F(PvpManagerTest, SetupStepsOnTheFiguresRootRunInComponentOrderForEveryFigure) {
    Room(2, SceneOptions());
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(2); }));
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> expected;
        // The expected list follows this participant's own registration order. With views 7 and 9
        // it is first@7, second@7, first@9, second@9, so both steps of one figure come before
        // those of the next.
        for (const Ref<Player>& p : Manager<PvpManager>(i)->PlayerList()) {
            std::string view = std::to_string(ViewIdOf(p.Get()));
            expected.push_back("first@" + view);
            expected.push_back("second@" + view);
        }
        EXPECT_EQ(P(i).Rt().Static<SetupCalls>().calls, expected)
            << "participant " << i << ": the probe on a child object is not a step of the figure";
    }
}

TEST_F(PvpManagerTest, TheStartGivesEachParticipantControlOfItsOwnFigureOnly) {
    // A count from 1 and then the sentence leave about two seconds before the start, in which the
    // controllers can be seen disabled.
    Room(2, SceneOptions().Timer(1));
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(2); }));
    for (int on = 0; on < 2; ++on)
        for (int owner = 0; owner < 2; ++owner)
            EXPECT_FALSE(FigureOf(on, owner)->Controller()->IsEnabled()) << "nobody drives before the start";
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRunning<PvpManager>(); }));
    for (int on = 0; on < 2; ++on)
        for (int owner = 0; owner < 2; ++owner)
            EXPECT_EQ(FigureOf(on, owner)->Controller()->IsEnabled(), on == owner) << on << " sees " << owner;
}

TEST_F(PvpManagerTest, AnActorBeyondTheSpawnPointsIsLoggedAndGetsNoFigure) {
    Room(3, SceneOptions().Spawns({{{-3, 0}, 0}, {{3, 0}, 0}}));
    // Waits for two figures, not three, because the third actor never gets one and a wait for
    // three could not succeed.
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(2); }));
    Frames(30);
    EXPECT_TRUE(P(2).Rt().Log().Contains("actor number 3 is out of range of the 2 spawn points"));
    EXPECT_EQ(FigureOf(2, 2), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Registered(i), 2u) << "the rest of the match goes on; participant " << i;
        EXPECT_EQ(FigureOf(i, 2), nullptr) << "participant " << i;
    }
    // The message belongs to the participant whose own number is out of range, not to the host.
    EXPECT_FALSE(P(0).Rt().Log().Contains("out of range"));
}

TEST(PvpManagerAlone, AMissingPlayerTemplateIsTheMissingErrorOnTheManagerAndNoFigure) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, MatchKit::Registry());
    for (auto& [path, text] : Files(SceneOptions().NoPlayerTemplate())) rt->Static<Assets>().AddTextAsset(path, text);
    rt->Static<RoomClient>().SetOfflineMode(true);
    ASSERT_TRUE(rt->LoadSceneNow("Match"));
    // Several frames, so that an error repeated on every frame would break the count of one below.
    rt.Step(3);
    std::vector<LogEntry> errors;
    for (const LogEntry& e : rt->Log().Captured())
        if (e.level == LogLevel::Error) errors.push_back(e);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, PvpManager::MISSING_TEMPLATE_ERROR);
    EXPECT_EQ(errors[0].context, "Game Manager");
    EXPECT_EQ(rt->FindObjectOfType<Player>(), nullptr);
}
