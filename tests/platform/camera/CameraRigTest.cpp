#include <gtest/gtest.h>

#include <cmath>

#include "platform/assets/Assets.h"
#include "platform/camera/CameraRig.h"
#include "platform/camera/CameraTypes.h"
#include "platform/device/Device.h"
#include "platform/render/RenderTypes.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

constexpr float FRAME = 1.0f / 60.0f;
// Has to match the 1280 x 720 screen set in SetUp (1280 / 720 = 1.778), because the expected size
// is derived from it.
constexpr float ASPECT = 16.0f / 9.0f;

// The references are initialised in declaration order, so rt must come first and camera must come
// before rig, which is added to the camera's object.
struct RigFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Camera& camera = rt->CreateGameObject("Main Camera").AddComponent<Camera>();
    CameraTargetGroup& group = rt->CreateGameObject("Group").AddComponent<CameraTargetGroup>();
    CameraRig& rig = camera.GetGameObject().AddComponent<CameraRig>();

    void SetUp() override {
        rt->Static<Device>().SetScreen(1280, 720, 96);
        camera.GetTransform().SetPosition({0, 0, -10});
        rig.targetGroup = &group;
    }
    // The returned reference belongs to an object in the runtime, so a test must not use it once
    // that object has been destroyed.
    Transform& Member(Vec3 at) {
        Transform& t = rt->CreateGameObject("member").GetTransform();
        t.SetPosition(at);
        return t;
    }
};

}  // namespace

TEST_F(RigFixture, GroupMembersAreAddedOnceRemovedAndSkippedWhenDestroyed) {
    Transform& a = Member({-4, 0, 0});
    Transform& b = Member({4, 2, 0});
    group.AddMember(&a, 1, 1);
    // The weight and radius of 5 must be ignored. Had they replaced the first entry, both the
    // weight check and the box below would fail.
    group.AddMember(&a, 5, 5);
    group.AddMember(&b, 1, 0.5f);
    ASSERT_EQ(group.targets.size(), 2u);
    EXPECT_EQ(group.targets[0].weight, 1) << "adding a member twice keeps the first entry";

    // Each position is widened by its radius: x runs from -4 - 1 = -5 to 4 + 0.5 = 4.5, and y from
    // 0 - 1 = -1 to 2 + 0.5 = 2.5.
    auto box = group.BoundingBox();
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->min.x, -5);
    EXPECT_FLOAT_EQ(box->max.x, 4.5f);
    EXPECT_FLOAT_EQ(box->min.y, -1);
    EXPECT_FLOAT_EQ(box->max.y, 2.5f);

    rt->Destroy(b.GetGameObject());
    rt.Step();
    box = group.BoundingBox();
    ASSERT_TRUE(box);
    // With b gone, a alone sets the right edge: -4 + 1 = -3.
    EXPECT_FLOAT_EQ(box->max.x, -3);
    group.RemoveMember(&a);
    EXPECT_TRUE(group.IsEmpty());
    // An empty group yields no box at all rather than a zero-sized one, so callers must test the
    // result before reading it.
    EXPECT_FALSE(group.BoundingBox());
}

TEST_F(RigFixture, WeightsPullMembersTowardTheAverageAndZeroLeavesThemOut) {
    Transform& a = Member({0, 0, 0});
    Transform& b = Member({10, 0, 0});
    group.AddMember(&a, 1, 0);
    group.AddMember(&b, 0, 0);
    // Both radii are 0, so the box edges are the weighted positions themselves. At weight 0, b at
    // x = 10 does not stretch the box.
    EXPECT_FLOAT_EQ(group.BoundingBox()->max.x, 0);
    group.targets[1].weight = 0.5f;
    // Average (weights 1 and 0.5) is at 3.33; half a weight puts b halfway from there.
    EXPECT_NEAR(group.AveragePosition()->x, 10.0f / 3.0f, 1e-4);
    EXPECT_NEAR(group.BoundingBox()->max.x, (10.0f / 3.0f + 10.0f) * 0.5f, 1e-4);
}

TEST_F(RigFixture, FramesTheGroupAtOnceThenEasesAfterIt) {
    Transform& a = Member({-4, 1, 0});
    Transform& b = Member({4, 1, 0});
    group.AddMember(&a, 1, 1);
    group.AddMember(&b, 1, 1);
    rt.Step(1, FRAME);
    // Box 10 x 2: the width decides, 5 / aspect half-height, filling 80 %.
    const float size = 5.0f / ASPECT / 0.8f;
    // Half the width gives 5 / 1.778 / 0.8 = 3.516, while half the height would need just 1 / 0.8
    // = 1.25, so the larger value wins.
    EXPECT_NEAR(camera.orthographicSize, size, 1e-4);
    EXPECT_NEAR(camera.GetTransform().GetPosition().x, 0, 1e-4);
    EXPECT_NEAR(camera.GetTransform().GetPosition().y, 1, 1e-4);
    EXPECT_NEAR(camera.GetTransform().GetPosition().z, -10, 1e-4) << "10 units in front of the play plane";

    // Both members step 3 units right: the camera follows with the damping's lag.
    a.SetPosition({-1, 1, 0});
    b.SetPosition({7, 1, 0});
    rt.Step(1, FRAME);
    // The share of the remaining distance covered in one frame. It depends on elapsed time through
    // the exponential, so the expected x after one frame is 3 * k.
    float k = 1.0f - std::exp(-FRAME / rig.damping);
    EXPECT_NEAR(camera.GetTransform().GetPosition().x, 3 * k, 1e-4);
    // 300 frames are 5 seconds, long enough for the remaining lag to fall below the tolerance.
    rt.Step(300, FRAME);
    EXPECT_NEAR(camera.GetTransform().GetPosition().x, 3, 1e-3);
    EXPECT_NEAR(camera.orthographicSize, size, 1e-3);

    // Both members on screen after settling.
    for (Transform* t : {&a, &b}) {
        Vec3 s = camera.WorldToScreenPoint(t->GetPosition());
        EXPECT_GT(s.x, 0);
        EXPECT_LT(s.x, 1280);
    }
}

TEST_F(RigFixture, SizeStaysWithinItsLimitsAndAnEmptyGroupLeavesTheCamera) {
    // Without damping the camera reaches its goal within a single Step, so each check below needs
    // just one frame.
    rig.damping = 0;
    camera.GetTransform().SetPosition({2, 2, -10});
    rt.Step(1, FRAME);
    EXPECT_EQ(camera.GetTransform().GetPosition(), Vec3(2, 2, -10));

    Transform& ball = Member({0, 0, 0});
    group.AddMember(&ball, 1, 0.5f);
    rt.Step(1, FRAME);
    // A ball of radius 0.5 would need 0.5 / 0.8 = 0.625, and the lower limit applies instead.
    EXPECT_FLOAT_EQ(camera.orthographicSize, rig.minOrthographicSize);
    Transform& far = Member({500, 0, 0});
    group.AddMember(&far, 1, 0.5f);
    rt.Step(1, FRAME);
    // The box is now 501 wide, which would need about 250.5 / 1.778 / 0.8 = 176, so the upper
    // limit applies.
    EXPECT_FLOAT_EQ(camera.orthographicSize, rig.maxOrthographicSize);
}

// A shake moves the camera around its framing and dies out in game time, leaving the framing
// exactly where it would have been without it (the easing never follows the shake).
TEST_F(RigFixture, AShakeWandersAroundTheFramingAndEndsOnIt) {
    Transform& a = Member({-5, 1, 0});
    Transform& b = Member({5, 1, 0});
    group.AddMember(&a, 1, 1);
    group.AddMember(&b, 1, 1);
    rt.Step(1, FRAME);
    a.SetPosition({-2, 1, 0});  // the framing is still easing right when the shake begins
    b.SetPosition({8, 1, 0});
    Testing::TestRuntime still;
    Camera& stillCamera = still->CreateGameObject("Main Camera").AddComponent<Camera>();
    CameraTargetGroup& stillGroup = still->CreateGameObject("Group").AddComponent<CameraTargetGroup>();
    CameraRig& stillRig = stillCamera.GetGameObject().AddComponent<CameraRig>();
    still->Static<Device>().SetScreen(1280, 720, 96);
    stillCamera.GetTransform().SetPosition({0, 0, -10});
    stillRig.targetGroup = &stillGroup;
    Transform& sa = still->CreateGameObject("a").GetTransform();
    Transform& sb = still->CreateGameObject("b").GetTransform();
    sa.SetPosition({-5, 1, 0});
    sb.SetPosition({5, 1, 0});
    stillGroup.AddMember(&sa, 1, 1);
    stillGroup.AddMember(&sb, 1, 1);
    still.Step(1, FRAME);
    sa.SetPosition({-2, 1, 0});
    sb.SetPosition({8, 1, 0});

    const float amplitude = 0.2f, seconds = 0.25f;
    rig.Shake(amplitude, seconds, 20);
    float furthest = 0;
    for (int frame = 0; frame < 30; ++frame) {
        rt.Step(1, FRAME);
        still.Step(1, FRAME);
        Vec3 off = camera.GetTransform().GetPosition() - stillCamera.GetTransform().GetPosition();
        EXPECT_NEAR(off.z, 0, 1e-5);
        EXPECT_LE(std::hypot(off.x, off.y), amplitude * std::sqrt(2.0f) + 1e-4f);
        furthest = std::max(furthest, std::hypot(off.x, off.y));
        EXPECT_EQ(camera.orthographicSize, stillCamera.orthographicSize) << "a shake does not zoom";
    }
    EXPECT_GT(furthest, amplitude * 0.3f) << "the camera moved";
    EXPECT_FALSE(rig.IsShaking()) << "over after its 0.25 s";
    EXPECT_NEAR(camera.GetTransform().GetPosition().x, stillCamera.GetTransform().GetPosition().x, 1e-4);
    EXPECT_NEAR(camera.GetTransform().GetPosition().y, stillCamera.GetTransform().GetPosition().y, 1e-4);

    rig.Shake(0, 1, 20);
    rt.Step(1, FRAME);
    EXPECT_FALSE(rig.IsShaking()) << "a shake of nothing is none";
}

TEST(CameraRigAssets, SceneFilesWireTheRig) {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    auto registry = std::make_shared<ComponentRegistry>();
    RegisterRenderTypes(*registry);
    RegisterCameraTypes(*registry);
    Assets& assets = rt->Static<Assets>();
    assets.AddTextAsset("project", R"({"layers": ["Default"]})");
    ASSERT_TRUE(assets.Configure("/nonexistent-content", registry));
    // "Group" and "Ball" are referred to before their own entries appear, so this also covers
    // references to objects listed later in the scene.
    assets.AddTextAsset("scenes/Rigged", R"({"objects": [
      {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"},
        {"type": "CameraRig", "fields": {"targetGroup": {"ref": "Group"}, "damping": 0}}]},
      {"name": "Group", "components": [{"type": "CameraTargetGroup",
        "fields": {"targets": [{"target": {"ref": "Ball"}, "weight": 1, "radius": 0.5}]}}]},
      {"name": "Ball", "position": [6, -3, 0]}
    ]})");
    ASSERT_TRUE(rt->LoadSceneNow("Rigged"));
    rt.Step();
    Vec3 p = Testing::Found(Camera::Main(*rt), "the main camera").GetTransform().GetPosition();
    // With one target and damping 0, the camera is centred on the ball after one Step.
    EXPECT_FLOAT_EQ(p.x, 6);
    EXPECT_FLOAT_EQ(p.y, -3);
}
