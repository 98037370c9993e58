/*
 * Drops a ball onto a box to get one real contact record, then replays copies of it straight into
 * the detector's handlers, so that a test decides how many contacts arrive in a frame. Stepping
 * the runtime between replays rebuilds the detector's gates, which is what separates one frame's
 * notifications from the next. The last two tests build their own small runtimes, one for the
 * layer mask decision and one for switching off collisions between a pair of colliders.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "game/core/CollisionDetectors.h"
#include "platform/assets/Assets.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/support/Harness.h"

using namespace Engine;
using Project::Scripts::Game::NPC::CollisionDetector;
using Project::Scripts::Game::NPC::CollisionExitDetector;
using Project::Scripts::Game::NPC::CollisionLayerDetectorBase;

namespace {

// Index of "Hazard" in the layer list that SetUp supplies; as a mask it is 1u << 10, or 1024.
constexpr int HAZARD = 10;

// Keeps a copy of the last contact its object received.
struct ContactRecorder : Behaviour {
    // Empty until the first contact, which is how FallUntilContact knows when to stop; a later
    // contact overwrites it.
    std::optional<Collision2D> last;
    void OnCollisionEnter2D(const Collision2D& c) override { last = c; }
};

// The editor's `_onlyOnce` switch, reachable from the test.
struct TestDetector : CollisionDetector {
    void SetOnlyOnce(bool onlyOnce) { _onlyOnce = onlyOnce; }
};

struct Counter {
    int hits = 0;
    void OnHit(const Collision2D&) { ++hits; }
};

// Counts its notifications and rebuilds its detector's gates from inside each one, as a
// listener that retargets its hazard would.
struct Retargeter {
    // Must be set before the first notification, since Note uses it unchecked. The base type lets
    // one listener serve enter and exit detectors alike.
    CollisionLayerDetectorBase* detector = nullptr;
    int hits = 0;
    void Note() {
        ++hits;
        // This replaces the gates while the notification that came through one of them is still
        // running.
        detector->OverrideLayer(LayerMask{1u << HAZARD});
    }
    void On2D(const Collision2D&) { Note(); }
    void On3D(Collider&) { Note(); }
};

// A ball with a detector above a ground box; the ground's layer decides what the detector sees.
struct DetectorScene : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    GameObject* ground = nullptr;
    GameObject* ball = nullptr;
    TestDetector* detector = nullptr;
    ContactRecorder* recorder = nullptr;
    Counter counter;

    void SetUp() override {
        auto& assets = rt->Static<Assets>();
        assets.AddTextAsset("project", R"({"layers": ["Default","","","","","","","","","","Hazard"]})");
        // The layer names come from the text added above and the objects are built in code, so
        // neither a content directory nor registered components are needed.
        ASSERT_TRUE(assets.Configure("/nonexistent", std::make_shared<ComponentRegistry>()));
        ground = &rt->CreateGameObject("ground");
        ground->AddComponent<BoxCollider2D>().SetSize({10, 1});
        ground->SetLayer(HAZARD);
        ball = &rt->CreateGameObject("ball");
        // The ball's lowest point starts at 1.5 - 0.5 = 1.0 and the top of the box is at 0.5, so
        // it has half a unit to fall.
        ball->GetTransform().SetPosition({0, 1.5f, 0});
        ball->AddComponent<Rigidbody2D>();
        ball->AddComponent<CircleCollider2D>().SetRadius(0.5f);
        recorder = &ball->AddComponent<ContactRecorder>();
        detector = &ball->AddComponent<TestDetector>();
        detector->OverrideLayer(LayerMask{1u << HAZARD});
        detector->OnCollisionEnterDetected2D.Add<&Counter::OnHit>(&counter);
    }

    // Steps until the ball touches the ground; false if it has not within a few seconds.
    bool FallUntilContact() {
        // At most 300 steps of 0.02 s, or 6 s of simulated time; the loop ends with the step that
        // brought the contact.
        for (int i = 0; i < 300 && !recorder->last; ++i) rt.Step(1, 0.02f);
        return recorder->last.has_value();
    }
};

}  // namespace

TEST_F(DetectorScene, ContactOnADetectedLayerNotifiesWithTheContactRecord) {
    ASSERT_TRUE(FallUntilContact()) << "the ball never touched the ground";
    EXPECT_EQ(counter.hits, 1);
    EXPECT_EQ(recorder->last->GetCollider(), ground->GetComponent<BoxCollider2D>());
    EXPECT_GT(recorder->last->ContactCount(), 0);
}

TEST_F(DetectorScene, ContactOffTheMaskIsDropped) {
    // The recorder ignores layers, so it still reports the landing. That shows the zero below
    // comes from the mask and not from a ball that never arrived.
    ground->SetLayer(0);
    ASSERT_TRUE(FallUntilContact()) << "the ball never touched the ground";
    EXPECT_EQ(counter.hits, 0);
}

TEST_F(DetectorScene, OnlyOnceGivesOneNotificationPerFrame) {
    ASSERT_TRUE(FallUntilContact()) << "the ball never touched the ground";
    const Collision2D contact = *recorder->last;
    // The landing itself has already notified once, so the count starts again before the replays.
    counter.hits = 0;
    rt.Step(1, 0.001f);  // a frame: the gates are rebuilt
    detector->OnCollisionEnter2D(contact);
    detector->OnCollisionEnter2D(contact);  // same frame: the gate is used up
    EXPECT_EQ(counter.hits, 1);
    rt.Step(1, 0.001f);
    detector->OnCollisionEnter2D(contact);
    EXPECT_EQ(counter.hits, 2);
}

TEST_F(DetectorScene, WithoutOnlyOnceEveryContactNotifies) {
    ASSERT_TRUE(FallUntilContact()) << "the ball never touched the ground";
    const Collision2D contact = *recorder->last;
    detector->SetOnlyOnce(false);
    // The gates are rebuilt after the switch has changed, so the three replays in this one frame
    // meet gates made with it off.
    rt.Step(1, 0.001f);
    counter.hits = 0;
    for (int i = 0; i < 3; ++i) detector->OnCollisionEnter2D(contact);
    EXPECT_EQ(counter.hits, 3);
}

TEST_F(DetectorScene, DeactivateSilencesUntilTheNextFrameAndOverrideLayerActsAtOnce) {
    ASSERT_TRUE(FallUntilContact()) << "the ball never touched the ground";
    const Collision2D contact = *recorder->last;
    counter.hits = 0;
    detector->Deactivate();
    EXPECT_FALSE(detector->IsActive());
    detector->OnCollisionEnter2D(contact);
    EXPECT_EQ(counter.hits, 0);
    rt.Step(1, 0.001f);
    detector->OnCollisionEnter2D(contact);
    EXPECT_EQ(counter.hits, 1) << "the next frame's gate is fresh";

    // A new frame opens the gate that the last contact used up, so the silence that follows can
    // only come from the mask.
    rt.Step(1, 0.001f);
    detector->OverrideLayer(LayerMask{0});
    detector->OnCollisionEnter2D(contact);
    EXPECT_EQ(counter.hits, 1) << "a mask of 0 never notifies";

    detector->SetEnabled(false);
    detector->Deactivate();
    rt.Step(3, 0.001f);
    // The hazard mask is put back so that the mask of 0 cannot explain the silence. OverrideLayer
    // also builds new gates, hence the second Deactivate before the frame that must not reopen
    // them.
    detector->OverrideLayer(LayerMask{1u << HAZARD});
    detector->Deactivate();
    rt.Step(1, 0.001f);
    detector->OnCollisionEnter2D(contact);
    EXPECT_EQ(counter.hits, 1) << "a disabled detector is not rebuilt, so it stays silent";
}

TEST_F(DetectorScene, GatesRebuiltByAListenerWorkAfterItsNotification) {
    ASSERT_TRUE(FallUntilContact()) << "the ball never touched the ground";
    const Collision2D contact = *recorder->last;
    // The 3D handlers are called by hand with this collider, which passes the mask because it sits
    // on the ground object and so on the hazard layer.
    Collider& other = ground->AddComponent<Collider>();
    const Collision collision{&other, ground};
    auto& exitDetector = ball->AddComponent<CollisionExitDetector>();
    // One listener for each event, so a hit in one case cannot be counted in another.
    Retargeter on2D{detector}, onEnter{detector}, onTrigger{detector}, onExit{&exitDetector}, onTriggerExit{&exitDetector};
    detector->OnCollisionEnterDetected2D.Add<&Retargeter::On2D>(&on2D);
    detector->OnCollisionEnterDetected.Add<&Retargeter::On3D>(&onEnter);
    detector->OnTriggerEnterDetected.Add<&Retargeter::On3D>(&onTrigger);
    exitDetector.OnCollisionExitDetected.Add<&Retargeter::On3D>(&onExit);
    exitDetector.OnTriggerExitDetected.Add<&Retargeter::On3D>(&onTriggerExit);
    struct Case {
        const char* name;
        Retargeter& listener;
        std::function<void()> fire;
    };
    const Case cases[] = {
        {"2D contact begins", on2D, [&] { detector->OnCollisionEnter2D(contact); }},
        {"3D contact begins", onEnter, [&] { detector->OnCollisionEnter(collision); }},
        {"trigger entered", onTrigger, [&] { detector->OnTriggerEnter(other); }},
        {"contact ends", onExit, [&] { exitDetector.OnCollisionExit(collision); }},
        {"trigger left", onTriggerExit, [&] { exitDetector.OnTriggerExit(other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionLayerDetectorBase& gates = *c.listener.detector;
        // Each case starts from fresh gates, and the exit detector gets its hazard mask here.
        gates.OverrideLayer(LayerMask{1u << HAZARD});
        c.fire();
        ASSERT_EQ(c.listener.hits, 1);
        EXPECT_TRUE(gates.CollisionDetect().IsActive()) << "the new contact gate is open";
        EXPECT_TRUE(gates.TriggerDetector().IsActive()) << "the new trigger gate is open";
        // No frame has passed since the first call, so only the rebuild done inside the listener
        // can have opened the gate for this one.
        c.fire();
        EXPECT_EQ(c.listener.hits, 2) << "the next contact goes through the new gate";
    }
}

TEST(CollisionInteractionDetector, LayerBitsDecide) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& other = rt->CreateGameObject("other");
    auto& collider = other.AddComponent<BoxCollider2D>();
    struct Case {
        int layer;
        uint32_t mask;
        bool notified;
    };
    // A layer notifies when its own bit is set: layer 3 is 1 << 3 = 8, and layer 31 is 0x80000000,
    // the one bit that 0x7FFFFFFF lacks. The empty mask rejects even layer 0.
    for (Case c : {Case{31, 0x80000000u, true}, Case{31, 0x7FFFFFFFu, false}, Case{0, 0, false}, Case{3, 8, true}}) {
        other.SetLayer(c.layer);
        Project::Scripts::Game::Player::ObstacleCollisionHandlers::CollisionInteractionDetector gate(LayerMask{c.mask}, false);
        bool called = false;
        gate.Detect(collider, [&] { called = true; });
        EXPECT_EQ(called, c.notified) << c.layer << " " << c.mask;
    }
}

// Filling in the component's fields changes nothing by itself; the pair is still on until a frame
// has run. The third collider is not listed and shows that only the named pair is affected.
TEST(IgnoreCollider, FirstFrameSwitchesOffThePairs) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& a = rt->CreateGameObject("a").AddComponent<BoxCollider2D>();
    auto& b = rt->CreateGameObject("b").AddComponent<BoxCollider2D>();
    auto& c = rt->CreateGameObject("c").AddComponent<BoxCollider2D>();
    auto& ignore = rt->CreateGameObject("ignore").AddComponent<IgnoreCollider>();
    ignore.selfCollider.Reset(&a);
    ignore.ignoredColliders = {Ref<Collider2D>(&b)};
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(a, b));
    rt.Step();
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(a, b));
    EXPECT_FALSE(Physics2D::GetIgnoreCollision(a, c));
}
