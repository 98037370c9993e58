/*
 * Loads physics components from JSON text and checks that their fields, references and layer rules
 * arrive in the running world. The fixture registers the physics types, adds a project, a material
 * and a scene as in-memory texts, and then configures the assets; a scene load builds the objects
 * from them. One test also steps the loaded scene, to show that the parts work together and do not
 * merely hold the right numbers. Others feed in bad fields, or make the physics world before the
 * project is read.
 */
#include <gtest/gtest.h>

#include "platform/assets/Assets.h"
#include "platform/physics/CapsuleCollider2D.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/PhysicsMaterial2D.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/physics/SpringJoint2D.h"
#include "tests/platform/physics/PhysicsTestKit.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

// Content as a scene file would hold it: layers in the project, a shared material, a small
// figure of two hinged parts under a root, an edge outline, and a ball on a layer that the
// project keeps from meeting the floor.
constexpr const char* PROJECT = R"({
  "layers": ["Default", "TransparentFX", "Ignore Raycast", "", "", "", "", "", "Player", "Pointer"],
  "ignoredCollisions": [["Pointer", "Default"]]
})";

// Added under "settings/Materials/Bouncy" but named "Materials/Bouncy" in the scene. The torso's
// body refers to it, and its collider has no material of its own, so the collider's values must
// come through the body.
constexpr const char* MATERIAL = R"({"type": "PhysicsMaterial2D", "fields": {"friction": 0.1, "bounciness": 0.2}})";

// Child positions are relative to the parent: the arm at [0.6, 0] under the figure at [0, 3] loads
// at (0.6, 3). Its hinge anchor at -0.3 puts the pivot at x 0.3, which is both the torso's right
// side and the left end of the arm's box (0.6 + 0.1 - 0.4). Ghost and Ball are on the Pointer
// layer, Floor on the default one.
constexpr const char* SCENE = R"({"objects": [
  {"name": "Floor", "components": [
    {"type": "EdgeCollider2D", "fields": {"points": [[-10, 0], [10, 0]], "edgeRadius": 0.05}}]},
  {"name": "Figure", "position": [0, 3], "children": [
    {"name": "Torso", "layer": "Player", "components": [
      {"type": "Rigidbody2D", "fields": {"mass": 2, "linearDrag": 0.5, "angularDrag": 1, "gravityScale": 0.5,
                                         "sharedMaterial": "Materials/Bouncy"}},
      {"type": "CapsuleCollider2D", "fields": {"size": [0.6, 1.4], "direction": "Vertical"}}]},
    {"name": "Arm", "position": [0.6, 0], "layer": "Player", "components": [
      {"type": "Rigidbody2D", "fields": {"bodyType": "Dynamic", "collisionDetectionMode": "Continuous"}},
      {"type": "BoxCollider2D", "fields": {"size": [0.8, 0.2], "offset": [0.1, 0]}},
      {"type": "HingeJoint2D", "fields": {"connectedBody": {"ref": "Figure/Torso"}, "anchor": [-0.3, 0],
                                          "useLimits": true, "limits": {"min": -45, "max": 60}}}]}]},
  {"name": "Ghost", "position": [4, 2], "layer": "Pointer", "components": [
    {"type": "Rigidbody2D", "fields": {"bodyType": "Kinematic"}},
    {"type": "CircleCollider2D", "fields": {"radius": 0.25, "isTrigger": true}}]},
  {"name": "Ball", "position": [-4, 2], "layer": "Pointer", "components": [
    {"type": "Rigidbody2D"},
    {"type": "PolygonCollider2D", "fields": {"points": [[-0.3, -0.3], [0.3, -0.3], [0, 0.3]]}}]}
]})";

// The members are initialised in this order, and the scope and the assets both need the runtime
// above them.
struct PhysicsAssetsTest : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    Assets& assets = rt->Static<Assets>();

    void SetUp() override {
        // The types are registered and the texts added before Configure, so everything is in place
        // when it runs. A failed ASSERT in SetUp makes gtest skip the test body, so no test runs
        // on half-configured assets.
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterPhysicsTypes(*registry);
        assets.AddTextAsset("project", PROJECT);
        assets.AddTextAsset("settings/Materials/Bouncy", MATERIAL);
        assets.AddTextAsset("scenes/Arena", SCENE);
        ASSERT_TRUE(assets.Configure("/nonexistent-content", registry));
    }
    GameObject& Find(const char* name) { return Testing::ObjectNamed(*rt, name); }
};

}  // namespace

TEST_F(PhysicsAssetsTest, AScenesPhysicsComponentsLoadWithTheirFields) {
    ASSERT_TRUE(rt->LoadSceneNow("Arena"));
    auto& torso = Testing::ComponentOf<Rigidbody2D>(Find("Torso"));
    EXPECT_FLOAT_EQ(torso.GetMass(), 2);
    EXPECT_FLOAT_EQ(torso.GetLinearDrag(), 0.5f);
    EXPECT_FLOAT_EQ(torso.GetAngularDrag(), 1);
    EXPECT_FLOAT_EQ(torso.GetGravityScale(), 0.5f);
    // Fatal on null, because the next line reads through the pointer.
    ASSERT_NE(torso.GetSharedMaterial(), nullptr);
    EXPECT_FLOAT_EQ(torso.GetSharedMaterial()->bounciness, 0.2f);
    auto& capsule = Testing::ComponentOf<CapsuleCollider2D>(Find("Torso"));
    EXPECT_FLOAT_EQ(capsule.GetBounciness(), 0.2f);  // from the body's material
    EXPECT_FLOAT_EQ(capsule.GetFriction(), 0.1f);
    ExpectNear(torso.GetPosition(), {0, 3}, 1e-6f);

    auto& arm = Testing::ComponentOf<Rigidbody2D>(Find("Arm"));
    EXPECT_EQ(arm.GetCollisionDetectionMode(), CollisionDetectionMode2D::Continuous);
    ExpectNear(arm.GetPosition(), {0.6f, 3}, 1e-6f);
    auto& box = Testing::ComponentOf<BoxCollider2D>(Find("Arm"));
    ExpectNear(box.GetOffset(), {0.1f, 0}, 1e-6f);
    auto& hinge = Testing::ComponentOf<HingeJoint2D>(Find("Arm"));
    EXPECT_EQ(hinge.GetConnectedBody(), &torso);
    EXPECT_TRUE(hinge.GetUseLimits());
    EXPECT_EQ(hinge.GetLimits(), (JointAngleLimits2D{-45, 60}));

    EXPECT_EQ(Testing::ComponentOf<Rigidbody2D>(Find("Ghost")).GetBodyType(), RigidbodyType2D::Kinematic);
    EXPECT_TRUE(Testing::ComponentOf<Collider2D>(Find("Ghost")).IsTrigger());
    // Two points make one edge.
    EXPECT_EQ(Testing::ComponentOf<EdgeCollider2D>(Find("Floor")).GetEdgeCount(), 1);

    rt.Step(150, STEP);
    // The figure fell onto the floor in one piece; the hinge held.
    EXPECT_LT(Vec2::Distance(hinge.GetWorldAnchor(), hinge.GetWorldConnectedAnchor()), 0.02f);
    // The torso starts at y 3. On the floor its centre would be at about 0.75 when upright (half
    // of 1.4 plus the edge radius 0.05) and 0.35 when lying, so the band from 0 to 1.5 accepts
    // either pose but not hanging in the air or falling through.
    EXPECT_LT(torso.GetPosition().y, 1.5f);
    EXPECT_GT(torso.GetPosition().y, 0.0f);
    // The project keeps the Pointer layer from meeting Default: the ball fell through the floor.
    EXPECT_LT(Find("Ball").GetTransform().GetPosition().y, -2.0f);
}

TEST_F(PhysicsAssetsTest, BadPhysicsFieldsFailTheLoadWithTheirPlace) {
    struct Case {
        const char* name;
        const char* component;
        // Text that the log must contain: the name of the faulty field, so that the author of a
        // scene can find it.
        const char* expected;
    };
    const Case cases[] = {
        {"unknown body type", R"({"type": "Rigidbody2D", "fields": {"bodyType": "Floating"}})", "bodyType"},
        {"limits not an object", R"({"type": "HingeJoint2D", "fields": {"limits": [1, 2]}})", "limits"},
        {"capsule direction", R"({"type": "CapsuleCollider2D", "fields": {"direction": "Sideways"}})", "direction"},
        {"material of the wrong path", R"({"type": "CircleCollider2D", "fields": {"sharedMaterial": "Materials/None"}})",
         "sharedMaterial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier case could satisfy the check for this one.
        rt.Log().ClearCaptured();
        // Every case replaces the same scene text, wrapping its component in an object named
        // Thing.
        assets.AddTextAsset("scenes/Bad", std::string(R"({"objects": [{"name": "Thing", "components": [)") + c.component + "]}]}");
        // Passes if the load reports failure or if the object is missing afterwards; a load that
        // succeeds and leaves Thing in the scene fails the case.
        EXPECT_FALSE(rt->LoadSceneNow("Bad") && rt->FindGameObject("Thing"));
        EXPECT_TRUE(rt.LogContains(c.expected));
        // A rejected component must not leave a collider behind in the world.
        EXPECT_EQ(rt->Static<PhysicsWorld2D>().ColliderCount(), 0u);
    }
}

TEST_F(PhysicsAssetsTest, TheProjectMatrixReachesTheWorld) {
    auto& world = rt->Static<PhysicsWorld2D>();
    // Layer numbers are positions in the project's list: Default is 0, Player 8 and Pointer 9. The
    // list of ignored pairs holds just Pointer with Default, so the other two pairs still collide.
    EXPECT_TRUE(world.GetIgnoreLayerCollision(9, 0));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(8, 0));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(9, 8));
}

// Does not use the fixture, whose SetUp configures the assets first; here the world has to exist
// before the project is known.
TEST(PhysicsProjectOrder, AWorldMadeBeforeTheProjectIsReadTakesItsMatrixAtTheSceneLoad) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& world = rt->Static<PhysicsWorld2D>();  // made first, with everything colliding
    EXPECT_FALSE(world.GetIgnoreLayerCollision(9, 0));
    auto registry = std::make_shared<ComponentRegistry>();
    RegisterPhysicsTypes(*registry);
    Assets& assets = rt->Static<Assets>();
    assets.AddTextAsset("project", PROJECT);
    assets.AddTextAsset("scenes/Empty", R"({"objects": []})");
    ASSERT_TRUE(assets.Configure("/nonexistent-content", registry));
    // The scene is empty on purpose: the load itself has to bring the matrix in, without any
    // component asking for it.
    ASSERT_TRUE(rt->LoadSceneNow("Empty"));
    EXPECT_TRUE(world.GetIgnoreLayerCollision(9, 0));
    // Once code changes the matrix, scene loads leave it alone.
    world.IgnoreLayerCollision(9, 0, false);
    // The project still lists the pair as ignored, so applying its matrix again here would undo
    // the change made by code.
    ASSERT_TRUE(rt->LoadSceneNow("Empty"));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(9, 0));
}
