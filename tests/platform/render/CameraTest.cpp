/*
 * Checks that an orthographic camera converts between world units and screen pixels in both
 * directions, and that Camera::Main picks the right camera. The fixture builds one runtime with a
 * camera ten units in front of the z = 0 plane, and SetUp then sets a 1280x720 screen, so
 * conversions must use the screen size at the time of the call. Vectors are compared per component
 * within a tolerance, because the float conversions need not be exact.
 */
#include <gtest/gtest.h>

#include "platform/device/Device.h"
#include "platform/render/Camera.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

struct CameraFixture : ::testing::Test {
    Testing::TestRuntime rt;
    // Makes rt the current runtime, which the Camera::Main() overload without arguments relies on.
    // Members initialise in declaration order, so rt must stay above both scope and camera.
    Runtime::Scope scope{*rt};
    Camera& camera = MakeCamera("Main Camera", {0, 0, -10});

    Camera& MakeCamera(const char* name, Vec3 position) {
        GameObject& go = rt->CreateGameObject(name);
        go.GetTransform().SetPosition(position);
        return go.AddComponent<Camera>();
    }
    void SetUp() override { rt->Static<Device>().SetScreen(1280, 720, 96); }
};

void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST_F(CameraFixture, WorldPointsMapToPixelsFromTheLowerLeft) {
    // Size 5 on a 16:9 screen: 10 units high, 17.78 wide; the play plane lies 10 units ahead.
    struct Case { Vec3 world; Vec3 screen; };
    const Case cases[] = {
        {{0, 0, 0}, {640, 360, 10}},
        {{0, 5, 0}, {640, 720, 10}},
        {{0, -5, 0}, {640, 0, 10}},
        {{-5 * 16.0f / 9.0f, 0, 0}, {0, 360, 10}},
        {{2.5f, -2.5f, 0}, {640 + 2.5f * 72, 360 - 2.5f * 72, 10}},
        {{0, 0, 5}, {640, 360, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.y << "," << c.world.z);
        ExpectNear(camera.WorldToScreenPoint(c.world), c.screen);
        ExpectNear(camera.ScreenToWorldPoint(c.screen), c.world);
    }
    EXPECT_FLOAT_EQ(camera.PixelsPerUnit(), 72);
}

TEST_F(CameraFixture, RoundTripsFollowTheCameraAndTheScreen) {
    camera.GetTransform().SetPosition({3, -2, -10});
    camera.GetTransform().SetEulerAngles({0, 0, 30});
    camera.orthographicSize = 7.5f;
    rt->Static<Device>().SetScreen(800, 1200, 320);
    for (Vec3 p : {Vec3{0, 0, 0}, Vec3{4, 9, 0}, Vec3{-6.5f, 1.25f, 2}}) {
        Vec3 screen = camera.WorldToScreenPoint(p);
        ExpectNear(camera.ScreenToWorldPoint(screen), p);
    }
    // A point straight ahead of the camera lands on the centre of the 800x1200 screen, whatever
    // the roll or size.
    ExpectNear(camera.WorldToScreenPoint({3, -2, 0}), {400, 600, 10});
}

TEST_F(CameraFixture, ScreenRayStartsOnTheNearPlaneAndCrossesThePlayPlaneUnderThePoint) {
    Ray ray = camera.ScreenPointToRay({960, 180, 0});
    ExpectNear(ray.origin, {320 / 72.0f, -180 / 72.0f, -10 + camera.nearClipPlane});
    ExpectNear(ray.direction, {0, 0, 1});
    // Solves origin.z + t * direction.z = 0 for t, which gives the point where the ray meets z =
    // 0.
    Vec3 onPlane = ray.GetPoint(-ray.origin.z / ray.direction.z);
    ExpectNear(onPlane, camera.ScreenToWorldPoint({960, 180, 10}));
}

TEST_F(CameraFixture, MainIsTheEarliestEnabledCamera) {
    Camera& second = MakeCamera("Second", {0, 0, -20});
    EXPECT_EQ(Camera::Main(*rt), &camera);
    EXPECT_EQ(Camera::Main(), &camera) << "the current runtime's main camera";
    camera.SetEnabled(false);
    EXPECT_EQ(Camera::Main(*rt), &second);
    // With the first camera disabled and the second destroyed, no candidate is left once the step
    // has run.
    rt->Destroy(second.GetGameObject());
    rt.Step();
    EXPECT_EQ(Camera::Main(*rt), nullptr);
    camera.SetEnabled(true);
    EXPECT_EQ(Camera::Main(*rt), &camera);

    Testing::TestRuntime other("other");
    EXPECT_EQ(Camera::Main(*other), nullptr) << "cameras belong to their runtime";
}
