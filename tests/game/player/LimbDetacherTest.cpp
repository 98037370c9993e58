/*
 * Checks what a hazard's LimbDetacher does when a moving figure touches it. Each test builds a
 * figure, sets one body moving toward a hazard and steps until the contact shows. The outcome is
 * read from the limbs' detached state, the log of OnDetached calls and the player's _lastTimeHit,
 * which starts the window of invulnerability. The tests cover which limbs go, the force of the
 * knock, contacts within the window, hits with nothing to remove, and who decides when this side
 * is not the host.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "game/player/GameSetupSettings.h"
#include "platform/runtime/EventLog.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;

namespace {

struct LimbDetacherTest : OfflineScene {
    DetachLog* log = nullptr;
    // The log is a Behaviour, so it needs an object in the scene to live on.
    void SetUp() override { log = &rt->CreateGameObject("Log").AddComponent<DetachLog>(); }

    void ListenToAll(FigureBuilder& f) {
        for (auto& [name, part] : f.parts)
            if (auto* limb = part->GetComponent<Limb>()) log->Listen(*limb);
    }
    // Steps until `done` or `limit` steps; true when done.
    bool StepUntil(const std::function<bool()>& done, int limit = 100) {
        // The condition is tested before each step, so a state that already holds costs no step.
        // The default limit of 100 steps is 2 s.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Steps(1);
        }
        // Asks once more, because the last step may have been the one that met the condition.
        return done();
    }
    // Only the named body gets the velocity; the others follow through their hinges.
    static void Launch(FigureBuilder& f, const char* part, Vec2 velocity) { f.BodyOf(part).SetVelocity(velocity); }
};

// A torso with two inner arms sticking out at its top, each with a leaf hand, and the torso's
// lower half bare.
Player& BuildTShape(FigureBuilder& f) {
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    // Hinge anchors are in the part's own space: -0.6 + 0.3 = -0.3 is the torso's left edge, and
    // for the hand -1.0 + 0.1 = -0.9 is the arm's outer end.
    f.LimbPart("ArmL", {-0.6f, 0.4f}, {0.6f, 0.2f}, "Torso", {0.3f, 0});
    f.LimbPart("HandL", {-1.0f, 0.4f}, {0.2f, 0.2f}, "ArmL", {0.1f, 0});
    f.LimbPart("ArmR", {0.6f, 0.4f}, {0.6f, 0.2f}, "Torso", {-0.3f, 0});
    f.LimbPart("HandR", {1.0f, 0.4f}, {0.2f, 0.2f}, "ArmR", {-0.1f, 0});
    f.Dependents("ArmL", {"HandL"});
    f.Dependents("ArmR", {"HandR"});
    return f.Finish("Torso");
}

}  // namespace

TEST_F(LimbDetacherTest, AHandHittingAHazardKnocksOffItsLowerArmWithIt) {
    FigureBuilder f(*rt, "Alice");
    Player& player = BuildStandardFigure(f);
    ListenToAll(f);
    // The hazard's top is at -1.3 + 0.3 = -1.0 and the hand's underside at -0.65 - 0.09 = -0.74,
    // so the hand has 0.26 to travel and is the first part to arrive.
    Hazard("Spikes", {-0.45f, -1.3f}, 0.3f);
    Steps(1);
    Launch(f, "HandLeft", {0, -5});
    ASSERT_TRUE(StepUntil([&] { return f.LimbOf("HandLeft").IsDetached(); }));
    EXPECT_TRUE(f.LimbOf("LowerArmLeft").IsDetached());
    EXPECT_FALSE(f.LimbOf("UpperArmLeft").IsDetached());
    // Exactly the hand and the lower arm: a hit leaf brings its inner limb along, but the hit does
    // not climb on to the upper arm.
    EXPECT_EQ(log->names.size(), 2u);
    // StepUntil stops within a step of the contact, so the recorded time may trail the clock by at
    // most one step.
    EXPECT_NEAR(player._lastTimeHit, rt->Time().time, STEP + 1e-4f) << "the hit starts the window";
}

TEST_F(LimbDetacherTest, AnInnerLimbHittingAHazardTakesItsWholeChain) {
    FigureBuilder f(*rt, "Alice");
    BuildStandardFigure(f);
    ListenToAll(f);
    Hazard("Spikes", {-1.2f, 0.25f}, 0.3f);
    Steps(1);
    Launch(f, "UpperArmLeft", {-5, 0});
    ASSERT_TRUE(StepUntil([&] { return f.LimbOf("UpperArmLeft").IsDetached(); }));
    // The upper arm lists only the lower arm as its dependent; the hand comes off through the
    // lower arm's own list.
    EXPECT_TRUE(f.LimbOf("LowerArmLeft").IsDetached());
    EXPECT_TRUE(f.LimbOf("HandLeft").IsDetached());
    EXPECT_FALSE(f.LimbOf("UpperArmRight").IsDetached());
}

TEST_F(LimbDetacherTest, TheKnockIsAlongTheNormalWithAForceFromTheRange) {
    std::string path = testing::TempDir() + "limb_detacher_events.jsonl";
    // Opened before the figure is hit, so that the file holds all of its detachments.
    ASSERT_TRUE(rt->Static<EventLog>().Open(path));
    FigureBuilder f(*rt, "Alice");
    BuildStandardFigure(f);
    auto& spikes = Hazard("Spikes", {-1.2f, 0.25f}, 0.3f);
    Testing::ComponentOf<LimbDetacher>(spikes).minimumForce = 30;
    Testing::ComponentOf<LimbDetacher>(spikes).maximumForce = 40;
    Steps(1);
    Launch(f, "UpperArmLeft", {-3, 0});
    ASSERT_TRUE(StepUntil([&] { return f.LimbOf("UpperArmLeft").IsDetached(); }));
    Steps(2);
    // The limb was moving left at 3. A force of at least 30 on a mass of 0.5 changes its speed by
    // about 60, so 10 is a loose bound that mainly proves the direction.
    EXPECT_GT(f.BodyOf("UpperArmLeft").GetVelocity().x, 10) << "knocked away from the hazard, to the right";

    std::ifstream in(path);  // every line is flushed as it is written
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        auto json = nlohmann::json::parse(line);
        // The file may hold other events as well; only detachments are counted and checked.
        if (json["event"] != "limb_detached") continue;
        ++lines;
        EXPECT_EQ(json["player"], "Alice");
        EXPECT_GE(json["force"].get<float>(), 30);
        EXPECT_LE(json["force"].get<float>(), 40);
    }
    // One entry for each limb of the chain: upper arm, lower arm and hand.
    EXPECT_EQ(lines, 3);
    std::remove(path.c_str());
}

TEST_F(LimbDetacherTest, AContactOnAnInvulnerableFigureChangesNothingNotEvenTheClock) {
    FigureBuilder f(*rt, "Alice");
    Player& player = BuildStandardFigure(f);
    player.Init(GameSetupSettings{});
    // Puts the previous hit far enough back that the first contact falls outside the window.
    player._lastTimeHit = -10;  // long ago
    ListenToAll(f);
    Hazard("Left", {-0.45f, -1.3f}, 0.3f);
    // The counter shows that the second contact really took place. Without it the test would also
    // pass if the arm never reached the hazard.
    auto& probe = Hazard("Right", {1.2f, 0.25f}, 0.3f).AddComponent<EnterCounter>();
    Steps(1);
    Launch(f, "HandLeft", {0, -5});
    ASSERT_TRUE(StepUntil([&] { return f.LimbOf("HandLeft").IsDetached(); }));
    float firstHit = player._lastTimeHit;
    ASSERT_TRUE(player.IsInvulnerable());
    // The number is taken after the first hit, so only detachments caused by the second contact
    // could change it.
    size_t detached = log->names.size();

    Launch(f, "UpperArmRight", {8, 0});
    ASSERT_TRUE(StepUntil([&] { return probe.count > 0; })) << "the arm reaches the second hazard";
    Steps(2);
    EXPECT_EQ(log->names.size(), detached);
    EXPECT_FALSE(f.LimbOf("UpperArmRight").IsDetached());
    EXPECT_FLOAT_EQ(player._lastTimeHit, firstHit);
}

TEST_F(LimbDetacherTest, TwoLimbsPerHitTakeTheHitArmThenTheNearestInnerLimb) {
    FigureBuilder f(*rt, "Alice");
    BuildStandardFigure(f);
    auto& spikes = Hazard("Spikes", {-0.45f, -1.3f}, 0.3f);
    // The number counts picks, not limbs: the first pick is the lower arm with its hand, the
    // second the upper arm, so three limbs come off for a value of 2.
    Testing::ComponentOf<LimbDetacher>(spikes)._detachingLimbsPerHit = 2;
    Steps(1);
    Launch(f, "HandLeft", {0, -5});
    ASSERT_TRUE(StepUntil([&] { return f.LimbOf("HandLeft").IsDetached(); }));
    EXPECT_TRUE(f.LimbOf("LowerArmLeft").IsDetached());
    EXPECT_TRUE(f.LimbOf("UpperArmLeft").IsDetached()) << "the inner limb nearest to the contact";
    EXPECT_FALSE(f.LimbOf("UpperArmRight").IsDetached());
    EXPECT_FALSE(f.LimbOf("LowerArmRight").IsDetached());
}

TEST_F(LimbDetacherTest, AHitOnTheTorsoKnocksOffTheNearestInnerLimb) {
    FigureBuilder f(*rt, "Alice");
    BuildTShape(f);
    // The contact lies under the torso's right half, near x = 0.25. ArmR is centred 0.35 to the
    // side of that and ArmL 0.85, at the same height, so ArmR must be chosen.
    Hazard("Spikes", {0.25f, -1.1f}, 0.3f);
    Steps(1);
    Launch(f, "Torso", {0, -4});
    // Waits for either arm, so a wrong choice ends the wait at once and fails in the checks below.
    ASSERT_TRUE(StepUntil([&] { return f.LimbOf("ArmR").IsDetached() || f.LimbOf("ArmL").IsDetached(); }));
    EXPECT_TRUE(f.LimbOf("ArmR").IsDetached());
    EXPECT_TRUE(f.LimbOf("HandR").IsDetached());
    EXPECT_FALSE(f.LimbOf("ArmL").IsDetached());
}

TEST_F(LimbDetacherTest, AHitWithNoInnerLimbLeftStillStartsTheWindow) {
    FigureBuilder f(*rt, "Alice");
    f.Part("Torso", {0, 0}, {0.6f, 1.0f});
    f.LimbPart("Tail", {0, 0.7f}, {0.2f, 0.4f}, "Torso", {0, -0.2f});  // a leaf on a body that is no limb
    Player& player = f.Finish("Torso");
    player.Init(GameSetupSettings{});
    ListenToAll(f);
    Hazard("Spikes", {0, -1.1f}, 0.3f);
    Steps(5);
    // A mark that no real hit can leave: the clock has passed zero after the five steps, so a
    // positive value can come only from a new contact.
    player._lastTimeHit = -100;
    Launch(f, "Torso", {0, -4});
    ASSERT_TRUE(StepUntil([&] { return player._lastTimeHit > 0; }));
    EXPECT_TRUE(player.IsInvulnerable());
    EXPECT_TRUE(log->names.empty());
    EXPECT_FALSE(f.LimbOf("Tail").IsDetached());
}

TEST_F(LimbDetacherTest, OffTheHostContactsCountOnlyWhenNotServerAuthoritative) {
    // The fixture's constructor turned offline mode on, which would make this side the host.
    rt->Static<RoomClient>().SetOfflineMode(false);  // not in a room: not the host
    Steps(1);
    ASSERT_FALSE(rt->Static<RoomClient>().IsMasterClient());
    FigureBuilder f(*rt, "Alice");
    Player& player = BuildStandardFigure(f);
    auto& authoritative = Hazard("Authoritative", {-0.45f, -1.3f}, 0.3f);
    auto& local = Hazard("Local", {0.45f, -1.3f}, 0.3f);
    // The hazards mirror each other and both hands start at the same speed, so this flag is the
    // only difference between the two sides.
    Testing::ComponentOf<LimbDetacher>(local).isServerAuthoritative = false;
    (void)authoritative;
    Steps(1);
    Launch(f, "HandLeft", {0, -5});
    Launch(f, "HandRight", {0, -5});
    // A fixed 0.6 s instead of StepUntil, since one of the two results is that nothing happens.
    Steps(30);
    EXPECT_FALSE(f.LimbOf("HandLeft").IsDetached()) << "the host decides";
    EXPECT_TRUE(f.LimbOf("HandRight").IsDetached()) << "decided locally";
    EXPECT_GT(player._lastTimeHit, 0);
}
