/*
 * Drops, slides and bounces small bodies in a stepped scene and checks which contact callbacks
 * arrive, how often and with what data. Most tests attach the kit's recording component, step the
 * world, then read the stored entries, so the component has to be on the object before the steps
 * that cause the contact. The small behaviours declared first act from inside a callback instead:
 * they push, count, destroy or disable while contacts are being delivered. Several tests compare
 * both objects of a pair, since each side is told about the other from its own point of view.
 */
#include <gtest/gtest.h>

#include "platform/physics/PolygonCollider2D.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsMaterial2D.h"
#include "tests/platform/physics/PhysicsTestKit.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

using ContactTest = PhysicsScene;

// Knocks whatever touches it along the normal it receives, as a hazard knocks a limb off.
struct Knocker : Behaviour {
    float impulse = 5;
    void OnCollisionEnter2D(const Collision2D& c) override {
        // A collider without a rigid body, such as a static box, gives null here and is left
        // alone.
        if (Rigidbody2D* other = c.GetRigidbody()) other->AddForce(c.GetContact(0).normal * impulse, ForceMode2D::Impulse);
    }
};

// Destroys the touched object while callbacks of the same step may still be due on it.
struct DestroyOtherOnContact : Behaviour {
    void OnCollisionEnter2D(const Collision2D& c) override { GetRuntime().Destroy(*c.GetGameObject()); }
};

struct CountEnters : Behaviour {
    // Points at a counter owned by the test and must be set before the first contact, as the
    // callback increments through it without a check.
    int* count = nullptr;
    void OnCollisionEnter2D(const Collision2D&) override { ++*count; }
};

// GetOtherCollider() is the receiver's own collider and GetCollider() the one it touched, so this
// switches off the shape of the object carrying the component.
struct DisableOwnColliderOnContact : Behaviour {
    void OnCollisionEnter2D(const Collision2D& c) override { c.GetOtherCollider()->SetEnabled(false); }
};

}  // namespace

TEST_F(ContactTest, BothSidesGetEnterWithTheOtherColliderAndANormalPointingAwayFromThemselves) {
    GameObject& ground = StaticBox("Ground", {0, 0}, {10, 1});
    GameObject& ball = DynamicBall("Ball", {0, 2});
    auto& groundLog = ground.AddComponent<ContactLog>();
    auto& ballLog = ball.AddComponent<ContactLog>();
    // The ball's centre starts at y 2 and touches at y 1 (ground half-height 0.5 plus radius 0.5);
    // 60 steps of 0.02 s give it 1.2 s to land and settle.
    Steps(60);

    ASSERT_EQ(ballLog.Count("enter"), 1);
    ASSERT_EQ(groundLog.Count("enter"), 1);
    const auto& onBall = Testing::Found(ballLog.First("enter"), "the ball's enter");
    const auto& onGround = Testing::Found(groundLog.First("enter"), "the ground's enter");
    EXPECT_EQ(onBall.other, &Shape(ground));
    EXPECT_EQ(onBall.own, &Shape(ball));
    EXPECT_EQ(onBall.otherObject, &ground);
    EXPECT_EQ(onBall.otherBody, nullptr);  // the ground has no rigid body
    EXPECT_EQ(onGround.other, &Shape(ball));
    EXPECT_EQ(onGround.otherBody, &Body(ball));
    EXPECT_GE(onBall.contactCount, 1);
    ExpectNear(onBall.normal, {0, -1}, 1e-4f);   // from the ball toward the ground
    ExpectNear(onGround.normal, {0, 1}, 1e-4f);  // from the ground toward the ball
    EXPECT_NEAR(onBall.point.y, 0.5f, 0.05f);
    // Relative velocity is the other side's velocity minus the receiver's own. The ground
    // therefore sees the falling ball's negative y, and the ball sees the same amount with the
    // sign turned.
    EXPECT_LT(onGround.relativeVelocity.y, -1.0f);  // the ball came down at the ground
    EXPECT_GT(onBall.relativeVelocity.y, 1.0f);
    EXPECT_NEAR(Body(ball).GetPosition().y, 1.0f, 0.05f);  // resting on the ground
}

// The hazard's normal toward the ball is (-1, 0), so an impulse along it drives the ball left; a
// normal with the opposite sign would press the ball into the box.
TEST_F(ContactTest, AKnockAlongTheReceivedNormalSendsTheOtherObjectAway) {
    GameObject& hazard = StaticBox("Hazard", {0, 0}, {2, 2});
    hazard.AddComponent<Knocker>().impulse = 5;
    GameObject& ball = DynamicBall("Ball", {-3, 0});
    world.SetGravity({0, 0});
    Body(ball).SetVelocity({4, 0});
    // Stops at the first step that leaves the ball without rightward speed, so the checks read the
    // state just after the knock. The ball covers 1.5 units at 4 per second, about 19 steps, so 60
    // is ample.
    for (int i = 0; i < 60 && Body(ball).GetVelocity().x > 0; ++i) Steps(1);
    EXPECT_LT(Body(ball).GetVelocity().x, -2.0f);  // knocked back to the left, away from the hazard
    // The surfaces meet with the ball's centre at x -1.5 (hazard half-width 1 plus radius 0.5);
    // the remaining 0.1 allows for overlap.
    EXPECT_LT(Body(ball).GetPosition().x, -1.4f);
}

TEST_F(ContactTest, TheRigidBodysObjectAlsoReceivesContactsOfAChildCollider) {
    StaticBox("Ground", {0, 0}, {10, 1});
    GameObject& root = Make("Root", {0, 3});
    auto& rootLog = root.AddComponent<ContactLog>();
    root.AddComponent<Rigidbody2D>();
    GameObject& part = Make("Part", {0, 2}, &root.GetTransform());
    part.AddComponent<BoxCollider2D>();
    auto& partLog = part.AddComponent<ContactLog>();
    // The part has no body of its own, so its collider belongs to the body on its parent.
    EXPECT_EQ(Shape(part).GetAttachedRigidbody(), &Body(root));
    Steps(80);
    EXPECT_EQ(partLog.Count("enter"), 1);
    EXPECT_EQ(rootLog.Count("enter"), 1);
    // The root has no collider, so the entry it receives must name the child's collider as its own
    // side.
    EXPECT_EQ(Testing::Found(rootLog.First("enter"), "the root's enter").own, &Shape(part));
}

// Here the collider's object and the body's object are the same one, so informing both without
// comparing them would log two enters.
TEST_F(ContactTest, ACollisionOnTheBodysOwnObjectIsDeliveredOnce) {
    StaticBox("Ground", {0, 0}, {10, 1});
    GameObject& ball = DynamicBall("Ball", {0, 2});
    auto& log = ball.AddComponent<ContactLog>();
    Steps(60);
    EXPECT_EQ(log.Count("enter"), 1);
}

TEST_F(ContactTest, LayerMatrixAndIgnorePairsDecideWhichCollidersMeet) {
    struct Case {
        const char* name;
        int ballLayer, groundLayer;
        bool ignoreLayers, ignorePair, expectContact;
    };
    // The last row pairs layer 31 with layer 0, the two ends of a 32-bit layer mask.
    const Case cases[] = {
        {"same layer", 0, 0, false, false, true},
        {"different layers that collide", 8, 9, false, false, true},
        {"layers off in the matrix", 8, 9, true, false, false},
        {"pair ignored", 8, 9, false, true, false},
        {"layer 31 against layer 0 off", 31, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runtime per case keeps a layer pair or collider pair switched off in one row
        // from affecting the next.
        Testing::TestRuntime local;
        // Declared after the runtime, so it is destroyed first at the end of each pass, while that
        // runtime still exists.
        Runtime::Scope s(*local);
        auto& w = local->Static<PhysicsWorld2D>();
        GameObject& ground = local->CreateGameObject("Ground");
        ground.SetLayer(c.groundLayer);
        ground.AddComponent<BoxCollider2D>().SetSize({10, 1});
        GameObject& ball = local->CreateGameObject("Ball");
        ball.SetLayer(c.ballLayer);
        ball.GetTransform().SetPosition({0, 2, 0});
        ball.AddComponent<Rigidbody2D>();
        auto& collider = ball.AddComponent<CircleCollider2D>();
        auto& log = ball.AddComponent<ContactLog>();
        if (c.ignoreLayers) w.IgnoreLayerCollision(c.ballLayer, c.groundLayer, true);
        if (c.ignorePair) Physics2D::IgnoreCollision(collider, Testing::ComponentOf<Collider2D>(ground));
        local.Step(60, STEP);
        EXPECT_EQ(log.Count("enter") > 0, c.expectContact);
        // The ground's top is at y 0.5: a ball held up keeps its centre above it, and one that was
        // let through has fallen below.
        EXPECT_EQ(ball.GetTransform().GetPosition().y > 0.5f, c.expectContact);
    }
}

TEST_F(ContactTest, IgnoringATouchingPairEndsTheContactAndUndoingItRestoresIt) {
    GameObject& ground = StaticBox("Ground", {0, 0}, {10, 1});
    GameObject& ball = DynamicBall("Ball", {0, 1.5f});
    auto& log = ball.AddComponent<ContactLog>();
    Steps(40);
    ASSERT_EQ(log.Count("enter"), 1);
    Physics2D::IgnoreCollision(Shape(ball), Shape(ground), true);
    // Asked with the colliders in the opposite order from the call that set it: the pair has no
    // direction.
    EXPECT_TRUE(Physics2D::GetIgnoreCollision(Shape(ground), Shape(ball)));
    Steps(2);
    EXPECT_EQ(log.Count("exit"), 1);
    Steps(5);
    // A resting ball has its centre at y 1, so anything below 0.95 shows that the ground no longer
    // carries it.
    float fallen = Body(ball).GetPosition().y;
    EXPECT_LT(fallen, 0.95f);  // sinking into the ground
    Physics2D::IgnoreCollision(Shape(ball), Shape(ground), false);
    // The shapes still overlap after those few steps, so undoing the ignore starts a new contact.
    // The log is never cleared, hence a total of 2.
    Steps(2);
    EXPECT_EQ(log.Count("enter"), 2);
}

TEST_F(ContactTest, TriggersReportEnterAndExitAndDoNotStopBodies) {
    GameObject& zone = StaticBox("Zone", {0, 0}, {4, 1});
    Shape(zone).SetIsTrigger(true);
    auto& zoneLog = zone.AddComponent<ContactLog>();
    GameObject& ball = DynamicBall("Ball", {0, 2});
    auto& ballLog = ball.AddComponent<ContactLog>();
    // The ball overlaps the zone while its centre is between y 1 and y -1. In 2 s it has to pass
    // through that whole band, so both the enter and the exit are recorded.
    Steps(100);
    EXPECT_EQ(zoneLog.Count("trigger-enter"), 1);
    EXPECT_EQ(zoneLog.Count("trigger-exit"), 1);
    EXPECT_EQ(ballLog.Count("trigger-enter"), 1);
    EXPECT_EQ(ballLog.Count("trigger-exit"), 1);
    // A pair with a trigger reports through the trigger callbacks alone, on both sides.
    EXPECT_EQ(zoneLog.Count("enter") + ballLog.Count("enter"), 0);
    EXPECT_EQ(Testing::Found(ballLog.First("trigger-enter"), "the ball's trigger enter").other, &Shape(zone));
    EXPECT_LT(Body(ball).GetPosition().y, -1.0f);  // fell through
}

TEST_F(ContactTest, CollidersOfManyFixturesGiveOneEnterAndOneExitPerPair) {
    // A ball sliding along an edge line of 40 segments (two chains of 40 children), and an L
    // cut into convex pieces landing flat: each meets the other collider through several
    // Box2D contacts.
    GameObject& floor = Make("Floor", {0, 0});
    std::vector<Vec2> points;
    // 41 points make 40 segments of 0.5, from x -10 to x 10.
    for (int i = 0; i <= 40; ++i) points.push_back({-10.0f + 0.5f * float(i), 0});
    floor.AddComponent<EdgeCollider2D>().SetPoints(points);
    auto& floorLog = floor.AddComponent<ContactLog>();
    GameObject& ball = DynamicBall("Ball", {-9, 0.6f});
    auto& ballLog = ball.AddComponent<ContactLog>();
    Body(ball).SetVelocity({6, 0});
    PhysicsMaterial2D slippery;
    // Box2D by default mixes friction as a geometric mean, so zero on the ball alone makes the
    // contact frictionless and the ball keeps its speed.
    slippery.friction = 0;
    Shape(ball).SetSharedMaterial(&slippery);

    StaticBox("Ground", {30, 0}, {10, 1});
    GameObject& capsule = Make("L", {30, 2});
    capsule.AddComponent<Rigidbody2D>();
    auto& shape = capsule.AddComponent<PolygonCollider2D>();
    // The corner at (0.5, 0.5) turns inward, so no single convex polygon can cover this outline
    // and at least two fixtures are needed.
    shape.SetPoints({{0, 0}, {3, 0}, {3, 0.5f}, {0.5f, 0.5f}, {0.5f, 2}, {0, 2}});
    EXPECT_GE(shape.Fixtures().size(), 2u);
    auto& capsuleLog = capsule.AddComponent<ContactLog>();

    Steps(100);
    EXPECT_EQ(ballLog.Count("enter"), 1);
    EXPECT_EQ(capsuleLog.Count("enter"), 1);
    // The pair ends when its last Box2D contact ends, so one piece lifting while another still
    // touches must not count as an exit.
    EXPECT_EQ(capsuleLog.Count("exit"), 0);
    EXPECT_GT(Body(ball).GetPosition().x, -4.0f);  // it really slid over many segments
    // At 6 units per second from x -9, the line's end at x 10 is about 3.2 s away; the 250 steps
    // in total last 5 s.
    Steps(150);                                    // the ball leaves the line's end and falls off
    EXPECT_EQ(ballLog.Count("exit"), 1);
    EXPECT_EQ(floorLog.Count("enter"), 1);
    EXPECT_EQ(floorLog.Count("exit"), 1);
}

TEST_F(ContactTest, DestroyingAnObjectInsideAContactCallbackIsSafe) {
    GameObject& ground = StaticBox("Ground", {0, 0}, {10, 1});
    ground.AddComponent<DestroyOtherOnContact>();
    GameObject& ball = DynamicBall("Ball", {0, 2});
    int ballEnters = 0;
    ball.AddComponent<CountEnters>().count = &ballEnters;
    ball.AddComponent<DisableOwnColliderOnContact>();
    // Turns false once the object is destroyed, which lets the loop below stop at that step.
    Ref<GameObject> alive(&ball);
    // Counted with the ball in place and compared by difference, so bodies the world may keep for
    // itself do not matter.
    int bodiesBefore = world.BodyCount();
    for (int i = 0; i < 60 && alive; ++i) Steps(1);
    EXPECT_FALSE(alive);
    EXPECT_EQ(ballEnters, 1);  // its own side still ran in the step it was doomed
    EXPECT_EQ(world.BodyCount(), bodiesBefore - 1);  // the ball's body is gone
    // The one left is the ground's collider.
    EXPECT_EQ(world.ColliderCount(), 1u);
    Steps(30);  // the exit recorded for the disabled collider cannot reach anyone: no crash
    EXPECT_EQ(world.TouchingPairCount(), 0);
}

TEST_F(ContactTest, ABouncingBallGetsEnterThenExit) {
    PhysicsMaterial2D bouncy;
    bouncy.bounciness = 1;
    GameObject& ground = StaticBox("Ground", {0, 0}, {10, 1});
    Shape(ground).SetSharedMaterial(&bouncy);
    GameObject& ball = DynamicBall("Ball", {0, 3});
    // Set on the body rather than the collider, so this also relies on the collider taking its
    // body's material.
    Body(ball).SetSharedMaterial(&bouncy);
    auto& log = ball.AddComponent<ContactLog>();
    // Stopping at the first exit keeps a second landing from adding another enter.
    for (int i = 0; i < 120 && log.Count("exit") == 0; ++i) Steps(1);
    EXPECT_EQ(log.Count("enter"), 1);
    EXPECT_EQ(log.Count("exit"), 1);
    // Guards front(), which is undefined on an empty vector.
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.front().kind, "enter");
}
