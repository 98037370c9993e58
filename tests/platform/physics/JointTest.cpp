/*
 * Hangs bodies on hinges and springs, steps the world and checks that joints hold, respect limits
 * and follow their anchors, and that they come and go with their components. The fixture's
 * pendulum helper builds the usual hinge scene, while spring tests fasten a ball to a point in the
 * world. A joint's settings are made before the first step, and the tests look at the Box2D joint
 * after it. Comparing joint and body counts before and after shows whether anything was left
 * behind.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/SpringJoint2D.h"
#include "tests/platform/physics/PhysicsTestKit.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

// A static post with a bar hanging from it by a hinge at the bar's top end.
struct JointTest : PhysicsScene {
    // Plain pointers to objects that the runtime owns. They stay null until MakePendulum or the
    // test itself sets them, and AnchorGap() needs the hinge.
    GameObject* post = nullptr;
    GameObject* bar = nullptr;
    HingeJoint2D* hinge = nullptr;

    // The bar is 2 long and centred at x 1, so its local anchor (-1, 0) lies at the world origin,
    // right on the post. It starts level, which makes that pose angle 0 for the limits.
    void MakePendulum(bool useLimits, JointAngleLimits2D limits = {}) {
        post = &Make("Post", {0, 0});
        post->AddComponent<Rigidbody2D>().SetBodyType(RigidbodyType2D::Static);
        post->AddComponent<BoxCollider2D>().SetSize({0.2f, 0.2f});
        bar = &DynamicBox("Bar", {1, 0}, {2, 0.2f});  // lying to the right of the post
        hinge = &bar->AddComponent<HingeJoint2D>();
        hinge->SetConnectedBody(&Body(*post));
        hinge->SetAnchor({-1, 0});  // the bar's left end, at the post
        hinge->SetUseLimits(useLimits);
        hinge->SetLimits(limits);
    }
    // Both anchors name the same pivot, one seen from each body, so the gap is the joint's
    // position error and is near zero while it holds.
    float AnchorGap() const { return Vec2::Distance(hinge->GetWorldAnchor(), hinge->GetWorldConnectedAnchor()); }
};

}  // namespace

TEST_F(JointTest, AHingeHoldsTheBodiesTogetherAtTheAnchor) {
    MakePendulum(false);
    Steps(100);
    EXPECT_LT(AnchorGap(), 0.01f);
    // Without limits the bar swings down to hang below the post.
    EXPECT_LT(Body(*bar).GetPosition().y, -0.5f);
    // Turning clockwise is negative. The bar's centre is 1 unit from the pivot, so y -0.5 above
    // already means 30 degrees below level; hanging straight down would be -90.
    EXPECT_LT(hinge->GetJointAngle(), -30);
}

TEST_F(JointTest, HingeLimitsBoundTheAngleFromThePoseAtCreation) {
    MakePendulum(true, {-30, 45});
    // Checked after every step and not just at the end, so overshoot when the bar hits its stop is
    // caught too; 1.5 degrees is the allowance for it.
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        EXPECT_GE(hinge->GetJointAngle(), -30 - 1.5f);
        EXPECT_LE(hinge->GetJointAngle(), 45 + 1.5f);
    }
    EXPECT_NEAR(hinge->GetJointAngle(), -30, 1.5f);  // resting on the lower limit
    // The post is unturned and the bar started at 0, so the body's rotation equals the joint
    // angle.
    EXPECT_NEAR(Body(*bar).GetRotation(), -30, 1.5f);
    EXPECT_LT(AnchorGap(), 0.01f);
}

TEST_F(JointTest, DisablingAHingeRemovesTheJointAndEnablingMakesItAgain) {
    MakePendulum(true, {-10, 10});
    Steps(10);
    EXPECT_EQ(world.JointCount(), 1);
    ASSERT_NE(hinge->Joint(), nullptr);
    hinge->SetEnabled(false);
    EXPECT_EQ(world.JointCount(), 0);  // at once, not at the next step
    EXPECT_EQ(hinge->Joint(), nullptr);
    Steps(30);
    // Held within 10 degrees, the centre could sink by about 0.17 at most (sin 10°), so -1 is
    // reachable only in free fall.
    EXPECT_LT(Body(*bar).GetPosition().y, -1.0f);  // it fell off the post
    hinge->SetEnabled(true);
    // The joint is looked for after a step, unlike its removal, which is visible straight away.
    Steps(1);
    EXPECT_EQ(world.JointCount(), 1);
    EXPECT_NE(hinge->Joint(), nullptr);
}

TEST_F(JointTest, AutoConfiguredConnectedAnchorKeepsThePoseWithoutJerk) {
    post = &Make("Torso", {0, 0});
    post->AddComponent<Rigidbody2D>().SetBodyType(RigidbodyType2D::Static);
    bar = &DynamicBox("Arm", {0.8f, -0.3f}, {1, 0.2f});
    bar->GetTransform().SetLocalEulerAngles({0, 0, -20});
    hinge = &bar->AddComponent<HingeJoint2D>();
    hinge->SetConnectedBody(&Body(*post));
    hinge->SetAnchor({-0.5f, 0});
    Steps(1);
    EXPECT_LT(AnchorGap(), 1e-3f);
    // The arm's centre (0.8, -0.3) plus its left end turned by -20 degrees gives about (0.33,
    // -0.13). It is read after a step, but this end is the pivot and stays put while the arm
    // starts to turn.
    Vec2 expected = bar->GetTransform().TransformPoint({-0.5f, 0, 0}).XY();
    ExpectNear(hinge->GetConnectedAnchor(), expected, 1e-3f);  // the post sits at the origin, unturned
    // The arm's angle minus the post's at creation: -20 - 0.
    EXPECT_NEAR(hinge->GetReferenceAngle(), -20, 1e-3f);
}

TEST_F(JointTest, ASpringAddedAtRunTimePullsTowardAMovingWorldPoint) {
    world.SetGravity({0, 0});
    GameObject& ball = DynamicBall("Ball", {0, 0});
    auto& spring = ball.AddComponent<SpringJoint2D>();
    spring.SetAutoConfigureDistance(false);
    spring.SetDistance(0);
    spring.SetFrequency(5);
    spring.SetDampingRatio(1);
    spring.SetAnchor({0, 0});
    spring.SetConnectedAnchor({0, 0});
    Steps(1);
    b2Joint* joint = spring.Joint();
    ASSERT_NE(joint, nullptr);
    // Taken once the joint exists, so the body standing for the spring's world end is already
    // included.
    int bodies = world.BodyCount();
    Vec2 target;
    for (int i = 0; i < 150; ++i) {
        target = {0.04f * float(i), 0};  // 2 units per second to the right
        spring.SetConnectedAnchor(target);
        Steps(1);
        EXPECT_EQ(spring.Joint(), joint);  // moving the far end makes no new joint
    }
    EXPECT_EQ(world.BodyCount(), bodies);
    EXPECT_GT(Body(ball).GetPosition().x, 5.0f);
    // The last target is 0.04 * 149 = 5.96, and the ball may trail it by less than half a unit.
    EXPECT_LT(Vec2::Distance(Body(ball).GetPosition(), target), 0.5f);
    EXPECT_NEAR(Body(ball).GetVelocity().x, 2.0f, 0.3f);
}

TEST_F(JointTest, ASpringSettlesAtItsDistanceAndARigidOneHoldsIt) {
    world.SetGravity({0, 0});
    struct Case {
        const char* name;
        float frequency;
    };
    // Frequency 0 means no softness in Box2D: the joint becomes a rigid rod. Both cases start at
    // 0.5 and have to be pushed out to 2.
    for (Case c : {Case{"spring", 4}, Case{"rigid rod (frequency 0)", 0}}) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime local;
        Runtime::Scope s(*local);
        // The local runtime has its own world, so the gravity set on the fixture's world does not
        // reach it.
        local->Static<PhysicsWorld2D>().SetGravity({0, 0});
        GameObject& ball = local->CreateGameObject("Ball");
        ball.GetTransform().SetPosition({0.5f, 0, 0});
        ball.AddComponent<Rigidbody2D>();
        ball.AddComponent<CircleCollider2D>();
        auto& spring = ball.AddComponent<SpringJoint2D>();
        spring.SetAutoConfigureDistance(false);
        spring.SetDistance(2);
        spring.SetFrequency(c.frequency);
        spring.SetDampingRatio(1);
        spring.SetConnectedAnchor({0, 0});
        local.Step(200, STEP);
        EXPECT_NEAR(ball.GetTransform().GetPosition().XY().Length(), 2.0f, 0.05f);
    }
}

TEST_F(JointTest, AutoConfiguredDistanceIsTheDistanceAtCreation) {
    world.SetGravity({0, 0});
    GameObject& ball = DynamicBall("Ball", {3, 4});
    auto& spring = ball.AddComponent<SpringJoint2D>();
    spring.SetConnectedAnchor({0, 0});
    Steps(1);
    // No body is connected, so the far anchor is the world origin, and the distance from (3, 4) is
    // 5.
    EXPECT_NEAR(spring.GetDistance(), 5, 1e-4f);
}

TEST_F(JointTest, JointsAndAnchorBodiesGoWithTheirComponentsAndBodies) {
    int baseline = world.BodyCount();
    GameObject& ball = DynamicBall("Ball", {0, 0});
    auto& spring = ball.AddComponent<SpringJoint2D>();
    spring.SetConnectedAnchor({0, 5});
    Steps(1);
    EXPECT_EQ(world.JointCount(), 1);
    EXPECT_EQ(world.BodyCount(), baseline + 2);  // the ball and the spring's world end
    rt->Destroy(spring);
    Steps(1);
    EXPECT_EQ(world.JointCount(), 0);
    EXPECT_EQ(world.BodyCount(), baseline + 1);

    // A hinge whose own body goes: no joint, one error line, and nothing dangling.
    MakePendulum(false);
    Steps(1);
    EXPECT_EQ(world.JointCount(), 1);
    // Destroys just the Rigidbody2D component; the bar keeps its collider and its enabled hinge,
    // which now has no body to hold.
    rt->Destroy(Body(*bar));
    Steps(2);
    EXPECT_EQ(world.JointCount(), 0);
    EXPECT_TRUE(rt.LogContains("needs a Rigidbody2D on its object"));
    rt->Destroy(*post);
    rt->Destroy(*bar);
    rt->Destroy(ball);
    // Destruction is checked after a step, when the bodies must be back to the starting count.
    Steps(1);
    EXPECT_EQ(world.BodyCount(), baseline);
}
