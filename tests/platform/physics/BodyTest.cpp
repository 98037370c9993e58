/*
 * Steps small physics scenes and checks that rigid bodies, transforms and colliders stay in
 * agreement, and that forces, drag, materials, joints and destruction have their expected effect.
 * The usual path is to build objects, change a body or a transform, step the world by a fixed 0.02
 * s and compare the result with a value worked out by hand. Tests with a table of cases build a
 * runtime of their own for each row and enter its scope before making objects, so no row inherits
 * anything from the one before. The last test compares two separate runs of one scene without any
 * tolerance.
 */
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsMaterial2D.h"
#include "tests/platform/physics/PhysicsTestKit.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

using BodyTest = PhysicsScene;

// A ball of its own in a runtime of its own, for cases that each need a fresh world.
Rigidbody2D& LoneBall(Testing::TestRuntime& local, const char* name) {
    // The body belongs to the runtime, so the returned reference must not be used after local is
    // gone.
    GameObject& g = local->CreateGameObject(name);
    auto& body = g.AddComponent<Rigidbody2D>();
    g.AddComponent<CircleCollider2D>();
    return body;
}

// Turns the right vector and measures its direction, so the result lies between -180 and 180: a
// turn of 190 reads as -170. Comparisons that may cross that edge go through DeltaAngle.
float ZAngle(const Transform& t) {
    Vec3 right = t.GetRotation() * Vec3::Right();
    return std::atan2(right.y, right.x) * RAD2DEG;
}

}  // namespace

TEST_F(BodyTest, TransformsOfChildBodiesFollowTheirBodiesInWorldSpace) {
    world.SetGravity({0, 0});
    GameObject& root = Make("Figure", {10, 5});
    root.GetTransform().SetLocalEulerAngles({0, 0, 90});
    GameObject& part = Make("Arm", {0, 0}, &root.GetTransform());
    part.GetTransform().SetLocalPosition({1, 0, 0});  // one unit along the root's x, which points up
    part.AddComponent<Rigidbody2D>().SetAngularDrag(0);
    part.AddComponent<BoxCollider2D>();
    ExpectNear(Body(part).GetPosition(), {10, 6}, 1e-4f);
    EXPECT_NEAR(Body(part).GetRotation(), 90, 1e-3f);

    Body(part).SetVelocity({1, 0});
    // Velocities are in world space, not along the turned root's axes: in one second x goes from
    // 10 to 11 and the angle from 90 to 135. Seen from the root at (10, 5) the part is then at (1,
    // 1), and undoing the root's quarter turn gives the local (1, -1).
    Body(part).SetAngularVelocity(45);
    Steps(50);  // one second
    ExpectNear(part.GetTransform().GetPosition().XY(), {11, 6}, 1e-3f);
    EXPECT_NEAR(ZAngle(part.GetTransform()), 135, 0.01f);
    ExpectNear(Body(part).GetPosition(), part.GetTransform().GetPosition().XY(), 1e-5f);
    // The local values are relative to the turned root.
    ExpectNear(part.GetTransform().GetLocalPosition().XY(), {1, -1}, 1e-3f);
}

// The lower body moves only downwards, although its parent moves 2 to the right. If the child's
// transform were written first, writing the parent afterwards would carry it along to (2, -3).
TEST_F(BodyTest, NestedBodiesAreWrittenParentFirst) {
    world.SetGravity({0, 0});
    GameObject& upper = Make("Upper", {0, 0});
    upper.AddComponent<Rigidbody2D>();
    upper.AddComponent<BoxCollider2D>();
    GameObject& lower = Make("Lower", {0, -2}, &upper.GetTransform());
    lower.AddComponent<Rigidbody2D>();
    lower.AddComponent<CircleCollider2D>();
    Body(upper).SetVelocity({2, 0});
    Body(lower).SetVelocity({0, -1});
    Steps(50);
    ExpectNear(upper.GetTransform().GetPosition().XY(), {2, 0}, 1e-3f);
    ExpectNear(lower.GetTransform().GetPosition().XY(), {0, -3}, 1e-3f);
    ExpectNear(Body(lower).GetPosition(), {0, -3}, 1e-3f);
}

TEST_F(BodyTest, MovingATransformByCodeMovesItsBodyAndKeepsTheVelocity) {
    world.SetGravity({0, 0});
    GameObject& ball = DynamicBall("Ball", {0, 0});
    Body(ball).SetVelocity({1, 0});
    Steps(10);
    // The next step has to take this position over before it integrates: the body starts from x =
    // 5 and adds 1 * 0.02, which gives 5.02.
    ball.GetTransform().SetPosition({5, 5, 0});
    Steps(1);
    ExpectNear(Body(ball).GetPosition(), {5.02f, 5}, 1e-4f);
    ExpectNear(Body(ball).GetVelocity(), {1, 0}, 1e-5f);
}

TEST_F(BodyTest, MovingAStaticColliderByCodeMovesItsShape) {
    GameObject& wall = StaticBox("Wall", {0, 0}, {1, 1});
    wall.GetTransform().SetPosition({3, 0, 0});
    // No step runs in this test, so this call is what brings the moved transform to the shape
    // before the queries. The wall then spans x from 2.5 to 3.5, which leaves the origin free.
    Physics2D::SyncTransforms();
    EXPECT_EQ(Physics2D::OverlapPoint({3, 0}), &Shape(wall));
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
}

// No step runs here either: the setters have to write the transform at once, and the second one
// must not undo the first.
TEST_F(BodyTest, SettingPositionAndRotationMovesBodyAndTransformTogether) {
    GameObject& ball = DynamicBall("Ball", {0, 0});
    Body(ball).SetPosition({2, 3});
    Body(ball).SetRotation(30);
    ExpectNear(ball.GetTransform().GetPosition().XY(), {2, 3}, 1e-6f);
    EXPECT_NEAR(ZAngle(ball.GetTransform()), 30, 1e-3f);
    ExpectNear(Body(ball).GetPosition(), {2, 3}, 1e-6f);
}

TEST_F(BodyTest, MovingAnObjectAboveABodyByCodeMovesTheBody) {
    struct Case {
        const char* name;
        // Each move touches only an ancestor, never the part itself, so the body has to notice a
        // change that reaches it through the hierarchy. Scaling the grandparent by 3, for example,
        // takes the local (1, 0) to (3, 0).
        std::function<void(Transform& grandparent, Transform& parent)> move;
        Vec2 expected;  // the body (at (1, 0) below parent and grandparent at the origin)
    };
    const Case cases[] = {
        {"grandparent moved", [](Transform& g, Transform&) { g.SetPosition({4, 2, 0}); }, {5, 2}},
        {"parent turned a quarter", [](Transform&, Transform& p) { p.SetEulerAngles({0, 0, 90}); }, {0, 1}},
        {"grandparent scaled", [](Transform& g, Transform&) { g.SetLocalScale({3, 3, 1}); }, {3, 0}},
        {"parent moved after a read of the body's pose", [](Transform&, Transform& p) {
             (void)p.GetChild(0)->GetPosition();
             // The read has to come first: if it leaves a stored world pose behind, this move must
             // still make that pose out of date.
             p.SetLocalPosition({0, -2, 0});
         }, {1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime local;
        // Declared after the runtime, so the scope ends before the runtime is destroyed.
        Runtime::Scope s(*local);
        local->Static<PhysicsWorld2D>().SetGravity({0, 0});
        Transform& grandparent = local->CreateGameObject("Figure").GetTransform();
        Transform& parent = local->CreateGameObject("Ragdoll", &grandparent).GetTransform();
        GameObject& part = local->CreateGameObject("Part", &parent);
        part.GetTransform().SetLocalPosition({1, 0, 0});
        part.AddComponent<Rigidbody2D>();
        part.AddComponent<CircleCollider2D>();
        // Lets body and transform agree on a pose first, so that the move below is a change to a
        // running body and not part of its setup.
        local.Step(3, STEP);
        c.move(grandparent, parent);
        local.Step(1, STEP);
        ExpectNear(Body(part).GetPosition(), c.expected, 1e-4f);
        ExpectNear(part.GetTransform().GetPosition().XY(), c.expected, 1e-4f);
    }
}

// The body knows only x and y, so z has to survive the writes from the body to the transform, and
// a new z must not count as moving the body.
TEST_F(BodyTest, ADepthGivenByCodeStaysWhetherTheBodyMovesOrSleeps) {
    struct Case {
        const char* name;
        bool asleep;
    };
    for (Case c : {Case{"moving", false}, Case{"asleep", true}}) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime local;
        Runtime::Scope s(*local);
        auto& body = LoneBall(local, "Ball");
        GameObject& ball = body.GetGameObject();
        // The sleeping ball gets no gravity, while the other keeps falling, so its transform is
        // written again after z was set.
        body.SetGravityScale(c.asleep ? 0.0f : 1.0f);
        local.Step(2, STEP);
        if (c.asleep) body.Sleep();
        Vec2 before = ball.GetTransform().GetPosition().XY();
        // Writes x and y back unchanged, so that depth is the only difference.
        ball.GetTransform().SetPosition({before.x, before.y, 3});
        local.Step(5, STEP);
        EXPECT_EQ(ball.GetTransform().GetPosition().z, 3);
        EXPECT_EQ(body.IsAwake(), !c.asleep) << "a change of depth alone is no move of the body";
        // The awake ball must still be falling and the sleeping one must not have moved, so the
        // new depth neither stops nor shifts a body.
        EXPECT_EQ(ball.GetTransform().GetPosition().y < before.y, !c.asleep);
    }
}

TEST_F(BodyTest, PositionAndRotationSetTogetherMoveBodyAndTransformAndKeepTheWinding) {
    struct Case {
        float degrees;
        float expectedTurn;  // of the transform, in [0, 360)
    };
    // The body keeps the angle as given while the transform shows it within one turn: -170 + 360 =
    // 190, 725 - 720 = 5, -540 + 720 = 180.
    const Case cases[] = {{30, 30}, {-170, 190}, {200, 200}, {400, 40}, {725, 5}, {-540, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Testing::TestRuntime local;
        Runtime::Scope s(*local);
        local->Static<PhysicsWorld2D>().SetGravity({0, 0});
        GameObject& parent = local->CreateGameObject("Container");
        parent.GetTransform().SetPosition({-1, 1, 0});
        GameObject& box = local->CreateGameObject("Box", &parent.GetTransform());
        // The depth of 2 comes from the local position, since the parent is at z = 0. Placing the
        // body in the plane must leave it alone.
        box.GetTransform().SetLocalPosition({0, 0, 2});
        auto& body = box.AddComponent<Rigidbody2D>();
        body.SetAngularDrag(0);
        box.AddComponent<BoxCollider2D>();
        local.Step(1, STEP);
        body.SetVelocity({1, 0});
        // Put to sleep on purpose, so that the wake-up checked below can only come from setting
        // the pose.
        body.Sleep();
        body.SetPositionAndRotation({2, 3}, c.degrees);
        EXPECT_TRUE(body.IsAwake());
        EXPECT_NEAR(body.GetRotation(), c.degrees, 1e-3f);
        ExpectNear(body.GetPosition(), {2, 3}, 1e-6f);
        Vec3 placed = box.GetTransform().GetPosition();
        ExpectNear(placed.XY(), {2, 3}, 1e-5f);
        EXPECT_EQ(placed.z, 2);
        EXPECT_NEAR(Mathf::DeltaAngle(ZAngle(box.GetTransform()), c.expectedTurn), 0, 1e-3f);
        // Set again after the sleep, so that the distance of the next step, 1 * 0.02, does not
        // depend on what sleeping did to the velocity.
        body.SetVelocity({1, 0});
        local.Step(1, STEP);
        // The step starts from there: no move of the transform is taken for one made by code.
        ExpectNear(body.GetPosition(), {2.02f, 3}, 1e-5f);
        // If the step had read the angle back from the transform, 725 would have come out as 5
        // here.
        EXPECT_NEAR(body.GetRotation(), c.degrees, 1e-3f);
        EXPECT_NEAR(Mathf::DeltaAngle(ZAngle(box.GetTransform()), c.expectedTurn), 0, 1e-3f);
    }
}

TEST_F(BodyTest, ForcesAndImpulsesChangeVelocityByTheirMode) {
    struct Case {
        const char* name;
        ForceMode2D mode;
        Vec2 push;
        Vec2 expectedVelocity;  // mass 2, one step of 0.02 s, no gravity
    };
    // An impulse changes velocity by push / mass at once, 4 / 2 = 2. A force acts for the length
    // of the step, 4 / 2 * 0.02 = 0.04.
    const Case cases[] = {
        {"impulse", ForceMode2D::Impulse, {4, 0}, {2, 0}},
        {"force", ForceMode2D::Force, {4, 0}, {0.04f, 0}},
        {"impulse downwards", ForceMode2D::Impulse, {0, -1}, {0, -0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime local;
        Runtime::Scope s(*local);
        local->Static<PhysicsWorld2D>().SetGravity({0, 0});
        GameObject& g = local->CreateGameObject("Body");
        auto& body = g.AddComponent<Rigidbody2D>();
        g.AddComponent<BoxCollider2D>();
        // The mass has to be set before the push, since an impulse is divided by the mass the body
        // has at that moment.
        body.SetMass(2);
        body.AddForce(c.push, c.mode);
        local.Step(1, STEP);
        ExpectNear(body.GetVelocity(), c.expectedVelocity, 1e-5f);
    }
}

TEST_F(BodyTest, TorqueAndOffCentreForcesTurnTheBody) {
    world.SetGravity({0, 0});
    GameObject& box = DynamicBox("Box", {0, 0}, {1, 1});
    Body(box).SetMass(1);
    // Angular drag would eat into the spin during the step, and the exact value below would not be
    // reached.
    Body(box).SetAngularDrag(0);
    float inertia = Body(box).GetInertia();
    EXPECT_NEAR(inertia, 1.0f / 6.0f, 1e-4f);  // m (w^2 + h^2) / 12
    // An angular impulse of 1 over an inertia of 1/6 gives 6 radians a second, while
    // GetAngularVelocity answers in degrees, about 344.
    Body(box).AddTorque(1, ForceMode2D::Impulse);
    Steps(1);
    EXPECT_NEAR(Body(box).GetAngularVelocity(), 6.0f * RAD2DEG, 0.01f);

    GameObject& other = DynamicBox("Other", {5, 0}, {1, 1});
    // The point lies 0.5 to the right of the centre, so the push both turns and lifts the box. The
    // expected lift of 1 relies on a mass of 1, which is not set here.
    Body(other).AddForceAtPosition({0, 1}, {5.5f, 0}, ForceMode2D::Impulse);
    Steps(1);
    EXPECT_GT(Body(other).GetAngularVelocity(), 0);  // pushed up on its right side: counter-clockwise
    EXPECT_NEAR(Body(other).GetVelocity().y, 1.0f, 1e-4f);
}

TEST_F(BodyTest, LinearDragIsDampingAndGravityScaleScalesGravity) {
    struct Case {
        const char* name;
        float drag, gravityScale;
        Vec2 start;
        Vec2 expected;  // velocity after one second (50 steps)
    };
    // Each step divides the velocity by 1 + 0.02 * 4 = 1.08. After 50 steps about 0.021 of it is
    // left, so 3 becomes about 0.064.
    float damped = std::pow(1.0f / (1.0f + STEP * 4.0f), 50.0f);
    const Case cases[] = {
        {"no drag, no gravity", 0, 0, {3, 0}, {3, 0}},
        {"drag 4", 4, 0, {3, 0}, {3 * damped, 0}},
        {"gravity scale 1", 0, 1, {0, 0}, {0, -9.81f}},
        {"gravity scale 2", 0, 2, {0, 0}, {0, -19.62f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime local;
        Runtime::Scope s(*local);
        auto& body = LoneBall(local, "Body");
        body.SetLinearDrag(c.drag);
        body.SetGravityScale(c.gravityScale);
        body.SetVelocity(c.start);
        local.Step(50, STEP);
        ExpectNear(body.GetVelocity(), c.expected, 0.02f);
    }
}

TEST_F(BodyTest, MassIsExplicitUnlessAutoMassTakesTheDensities) {
    GameObject& a = DynamicBox("Explicit", {0, 0}, {1, 2});
    Body(a).SetMass(3);
    EXPECT_FLOAT_EQ(Body(a).GetMass(), 3);
    GameObject& b = Make("Auto", {5, 0});
    auto& body = b.AddComponent<Rigidbody2D>();
    // Switched on before there is a collider, so the mass has to follow the size and density set
    // afterwards: 1 * 2 * 2 = 4. No step is needed for that.
    body.SetUseAutoMass(true);
    auto& box = b.AddComponent<BoxCollider2D>();
    box.SetSize({1, 2});
    box.SetDensity(2);
    EXPECT_NEAR(body.GetMass(), 4, 1e-4f);
}

TEST_F(BodyTest, KinematicMovePositionArrivesInOneStepAndPushesBodies) {
    world.SetGravity({0, 0});
    GameObject& paddle = DynamicBox("Paddle", {0, 0}, {1, 1});
    Body(paddle).SetBodyType(RigidbodyType2D::Kinematic);
    GameObject& box = DynamicBox("Box", {1.6f, 0}, {1, 1});
    // Only records a target; the move happens in the next step, at 1 / 0.02 = 50 units a second.
    Body(paddle).MovePosition({1, 0});
    Body(paddle).MoveRotation(10);
    Steps(1);
    ExpectNear(Body(paddle).GetPosition(), {1, 0}, 1e-4f);
    EXPECT_NEAR(Body(paddle).GetRotation(), 10, 1e-3f);
    ExpectNear(Body(paddle).GetVelocity(), {0, 0}, 1e-6f);  // the one-step velocity is gone again
    // The box's left side is at 1.1 and the paddle arrives with its right side at about 1.5, so
    // they overlap after the first step. The push is checked after one more.
    Steps(1);
    EXPECT_GT(Body(box).GetVelocity().x, 0.1f);
}

TEST_F(BodyTest, BouncinessComesFromTheColliderThenTheBodyMaterial) {
    struct Case {
        const char* name;
        // A negative value means that the body gets no material at all, which is not the same as
        // one with zero bounce. The collider's value counts only when colliderOwnMaterial is set.
        float bodyBounce;
        bool colliderOwnMaterial;
        float colliderBounce;
        bool expectRebound;
    };
    const Case cases[] = {
        {"defaults: no bounce", -1, false, 0, false},
        {"body material bounces", 1, false, 0, true},
        {"collider's own material wins", 1, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime local;
        Runtime::Scope s(*local);
        PhysicsMaterial2D bodyMaterial, colliderMaterial;
        bodyMaterial.bounciness = c.bodyBounce;
        colliderMaterial.bounciness = c.colliderBounce;
        GameObject& ground = local->CreateGameObject("Ground");
        ground.AddComponent<BoxCollider2D>().SetSize({10, 1});
        GameObject& ball = local->CreateGameObject("Ball");
        ball.GetTransform().SetPosition({0, 3, 0});
        auto& body = ball.AddComponent<Rigidbody2D>();
        auto& shape = ball.AddComponent<CircleCollider2D>();
        if (c.bodyBounce >= 0) body.SetSharedMaterial(&bodyMaterial);
        if (c.colliderOwnMaterial) shape.SetSharedMaterial(&colliderMaterial);
        float highest = 0;
        bool landed = false;
        // 150 steps are 3 seconds. The fall of about 2 units takes some 0.64 s, which leaves time
        // for a full rebound.
        for (int i = 0; i < 150; ++i) {
            local.Step(1, STEP);
            if (body.GetPosition().y < 1.1f) landed = true;
            // Heights count only after the landing, otherwise the starting height of 3 would pass
            // for a rebound.
            if (landed) highest = std::max(highest, body.GetPosition().y);
        }
        EXPECT_TRUE(landed);
        EXPECT_EQ(highest > 2.0f, c.expectRebound);
    }
}

// The lid has a collider but no body of its own, so it has to attach to the crate's body above it
// in the hierarchy. This happens as soon as the body is added, without a step.
TEST_F(BodyTest, ARigidBodyAddedLaterTakesOverTheCollidersBelowIt) {
    StaticBox("Ground", {0, -3}, {10, 1});
    GameObject& crate = StaticBox("Crate", {0, 0}, {1, 1});
    GameObject& lid = Make("Lid", {0, 0.75f}, &crate.GetTransform());
    lid.AddComponent<BoxCollider2D>().SetSize({1, 0.5f});
    EXPECT_EQ(Shape(crate).GetAttachedRigidbody(), nullptr);
    auto& body = crate.AddComponent<Rigidbody2D>();
    EXPECT_EQ(Shape(crate).GetAttachedRigidbody(), &body);
    EXPECT_EQ(Shape(lid).GetAttachedRigidbody(), &body);
    // The ground's top is at -2.5, so the crate comes to rest with its centre near -2. The fall
    // takes about 0.64 s of these 1.2 s.
    Steps(60);
    EXPECT_LT(crate.GetTransform().GetPosition().y, -1.5f);  // fell onto the ground with its lid
    EXPECT_NEAR(lid.GetTransform().GetPosition().y - crate.GetTransform().GetPosition().y, 0.75f, 1e-3f);

    // Removing the body again leaves the colliders standing where they are, static.
    rt->Destroy(body);
    Steps(2);  // destroyed at the end of a frame; the colliders move before the next step
    EXPECT_EQ(Shape(crate).GetAttachedRigidbody(), nullptr);
    EXPECT_TRUE(Shape(crate).HasFixtures());
    EXPECT_TRUE(Shape(lid).HasFixtures());
    // Taken after the body is gone: from here on gravity must not move the crate any more.
    Vec2 at = crate.GetTransform().GetPosition().XY();
    Steps(20);
    ExpectNear(crate.GetTransform().GetPosition().XY(), at, 1e-6f);
    EXPECT_EQ(Physics2D::OverlapPoint(at), &Shape(crate));
}

TEST_F(BodyTest, AnInactiveObjectsBodyStandsStillUntilActivatedAgain) {
    GameObject& ball = DynamicBall("Ball", {0, 0});
    ball.SetActive(false);
    // Had the ball stayed active, it would have dropped about 0.8 in these 0.4 seconds, well past
    // the 0.1 that is checked after it is switched on again.
    Steps(20);
    ExpectNear(Body(ball).GetPosition(), {0, 0}, 1e-6f);
    EXPECT_FALSE(Shape(ball).HasFixtures());
    ball.SetActive(true);
    Steps(20);
    EXPECT_LT(Body(ball).GetPosition().y, -0.1f);
}

TEST_F(BodyTest, DestroyedPhysicsObjectsLeaveNothingInTheWorld) {
    int baseline = world.BodyCount();  // the ground body
    GameObject& a = DynamicBox("A", {0, 0}, {1, 1});
    GameObject& b = DynamicBox("B", {0, -1.2f}, {1, 1});
    auto& hinge = b.AddComponent<HingeJoint2D>();
    hinge.SetConnectedBody(&Body(a));
    // B's centre is at y = -1.2, so the anchor lies at -0.6, halfway between the two boxes.
    hinge.SetAnchor({0, 0.6f});
    StaticBox("Wall", {5, 0}, {1, 1});
    Steps(3);
    EXPECT_EQ(world.JointCount(), 1);
    // The wall has no rigid body but still counts as one in the world, next to A and B.
    EXPECT_EQ(world.BodyCount(), baseline + 3);
    rt->Destroy(a);
    Steps(2);  // destroyed at the end of the first frame, the hinge is made again in the second
    // B's hinge lost its connected body and now holds B to the world.
    EXPECT_EQ(world.BodyCount(), baseline + 2);
    EXPECT_EQ(world.JointCount(), 1);
    rt->Destroy(b);
    // One step is enough this time, because no hinge is left to be made again.
    Steps(1);
    EXPECT_EQ(world.JointCount(), 0);
    EXPECT_EQ(world.BodyCount(), baseline + 1);
    // Only the wall remains: a collider and a body in the world, but no Rigidbody2D.
    EXPECT_EQ(world.RigidbodyCount(), 0u);
    EXPECT_EQ(world.ColliderCount(), 1u);
}

TEST_F(BodyTest, SceneUnloadEmptiesTheWorldButKeptObjectsKeepTheirBodies) {
    rt->SetSceneBuilder([](Runtime& r, const std::string& name) {
        // A scene of any other name builds nothing and still succeeds, which is what makes "Empty"
        // loadable below.
        if (name != "Arena") return true;
        for (int i = 0; i < 5; ++i) {
            GameObject& g = r.CreateGameObject("Box" + std::to_string(i));
            g.GetTransform().SetPosition({float(i) * 2, 0, 0});
            g.AddComponent<Rigidbody2D>();
            g.AddComponent<BoxCollider2D>();
            if (i > 0) {
                auto& j = g.AddComponent<HingeJoint2D>();
                // Boxes are made in ascending order, so the one before already exists when it is
                // looked up. The first has none to hang on, so five boxes give four hinges.
                j.SetConnectedBody(r.FindGameObject("Box" + std::to_string(i - 1))->GetComponent<Rigidbody2D>());
            }
        }
        return true;
    });
    int baseline = world.BodyCount();
    ASSERT_TRUE(rt->LoadSceneNow("Arena"));
    GameObject& kept = DynamicBall("Kept", {0, 10});
    // Has to come before the next load, or the ball would go with the other objects of the scene.
    rt->DontDestroyOnLoad(kept);
    Body(kept).SetVelocity({3, 0});
    Steps(5);
    EXPECT_EQ(world.BodyCount(), baseline + 6);
    EXPECT_EQ(world.JointCount(), 4);
    ASSERT_TRUE(rt->LoadSceneNow("Empty"));
    // Counted straight after the load, without a step, so the old scene has to leave the world at
    // once. The one body above the baseline is the kept ball.
    EXPECT_EQ(world.BodyCount(), baseline + 1);
    EXPECT_EQ(world.JointCount(), 0);
    EXPECT_EQ(world.ColliderCount(), 1u);
    EXPECT_NEAR(Body(kept).GetVelocity().x, 3, 1e-4f);
    Steps(5);
    // Boxes that were destroyed must not leave contact records behind for later steps to deliver.
    EXPECT_EQ(world.PendingContactRecords(), 0u);
}

TEST(BodyDeterminism, TheSameSceneInTwoRuntimesStepsToTheSameBits) {
    // Everything is made inside the lambda, so the first runtime is gone before the second starts.
    // State that survived a run, or an order that depended on addresses, could show up as a
    // difference.
    auto run = [](std::vector<float>& out) {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        GameObject& ground = rt->CreateGameObject("Ground");
        ground.AddComponent<BoxCollider2D>().SetSize({20, 1});
        std::vector<Rigidbody2D*> bodies;
        for (int i = 0; i < 12; ++i) {
            GameObject& g = rt->CreateGameObject("Box" + std::to_string(i));
            // Places four bodies to a row, with rows 1.1 apart: number 5 is in column 1 of row 1,
            // at (-0.4, 2.1). The differing tilts and the mix of boxes and circles make for many
            // uneven contacts.
            g.GetTransform().SetPosition({float(i % 4) * 0.9f - 1.3f, 1.0f + float(i / 4) * 1.1f, 0});
            g.GetTransform().SetLocalEulerAngles({0, 0, float(i) * 7});
            bodies.push_back(&g.AddComponent<Rigidbody2D>());
            if (i % 2) g.AddComponent<BoxCollider2D>().SetSize({0.8f, 0.5f});
            else g.AddComponent<CircleCollider2D>().SetRadius(0.35f);
        }
        // A strong push on one body stirs up the pile, so the comparison covers collisions and not
        // just settling.
        bodies[3]->AddForce({40, 80}, ForceMode2D::Impulse);
        rt.Step(300, STEP);
        for (Rigidbody2D* b : bodies) {
            out.push_back(b->GetPosition().x);
            out.push_back(b->GetPosition().y);
            out.push_back(b->GetRotation());
        }
    };
    std::vector<float> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    // Compares exactly, since a difference in the last bit already breaks determinism. Each body
    // fills three places, so index 10 is the y of body 3.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
}
