/*
 * Checks an indicator that follows a world-space target on a screen canvas and is held inside a
 * limits rectangle. The fixture builds the camera, canvas and indicator and wires their
 * references; each test then moves the target, steps a frame and reads back the marker's position,
 * the arrow's angle and the label. Targets within the limits hide the arrow, and those outside pin
 * the marker to an edge and turn the arrow towards them.
 */
#include <gtest/gtest.h>

#include "game/hud/TransformIndicatorUI.h"
#include "platform/assets/Assets.h"
#include "platform/device/Device.h"
#include "platform/render/Camera.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// A 1280x720 screen, an orthographic camera 10 units in front of the play plane, a screen
// canvas with limits inset by 50 px and an indicator (marker > arrow > label).
struct IndicatorScene : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    TransformIndicatorUI* indicator = nullptr;
    Camera* camera = nullptr;
    GameObject* target = nullptr;

    void SetUp() override {
        rt->Static<Device>().SetScreen(1280, 720, 96);
        auto& assets = rt->Static<Assets>();
        auto registry = std::make_shared<ComponentRegistry>();
        assets.AddTextAsset("project", R"({"layers": ["Default"]})");
        ASSERT_TRUE(assets.Configure("/nonexistent", registry));
        GameObject& cam = rt->CreateGameObject("Main Camera");
        cam.GetTransform().SetPosition({0, 0, -10});
        camera = &cam.AddComponent<Camera>();
        camera->orthographicSize = 5;

        // The batch stays open until SetUp returns, so it spans the whole canvas tree and the
        // wiring of the indicator. The camera is created before it opens.
        Runtime::CreationBatch batch(*rt);
        GameObject& canvas = rt->CreateGameObject("Canvas");
        canvas.AddComponent<RectTransform>();
        canvas.AddComponent<Canvas>();
        GameObject& limitsObject = rt->CreateGameObject("Limits", &canvas.GetTransform());
        auto& limits = limitsObject.AddComponent<RectTransform>();
        limits.SetAnchors({0, 0}, {1, 1});
        // With the anchors stretched over the canvas, a size delta of -100 takes 50 px off each
        // side: x runs from 50 to 1230 and y from 50 to 670.
        limits.SetSizeDelta({-100, -100});
        GameObject& marker = rt->CreateGameObject("Marker", &canvas.GetTransform());
        auto& markerRect = marker.AddComponent<RectTransform>();
        markerRect.SetSizeDelta({40, 40});
        GameObject& arrow = rt->CreateGameObject("Arrow", &marker.GetTransform());
        auto& arrowRect = arrow.AddComponent<RectTransform>();
        arrowRect.SetSizeDelta({30, 20});
        GameObject& label = rt->CreateGameObject("Label", &arrow.GetTransform());
        auto& labelRect = label.AddComponent<RectTransform>();
        labelRect.SetSizeDelta({60, 20});
        auto& text = label.AddComponent<Text>();
        indicator = &marker.AddComponent<TransformIndicatorUI>();
        indicator->rectTransform.Reset(&markerRect);
        indicator->visual.Reset(&arrowRect);
        indicator->distanceText.Reset(&text);
        indicator->SetLimits(&limits);
        target = &rt->CreateGameObject("Target");
        indicator->SetTarget(&target->GetTransform());
    }

    Vec3 MarkerPosition() {
        return Testing::Found(indicator->rectTransform.Get(), "the marker").GetTransform().GetPosition();
    }
    // Reads the arrow object's own active flag, so the state of its parents plays no part.
    bool ArrowShown() { return indicator->visual->GetGameObject().IsActiveSelf(); }
    std::string Label() { return Testing::Found(indicator->distanceText.Get(), "the distance text").GetText(); }
};

}  // namespace

TEST_F(IndicatorScene, LimitsComeFromTheRectangleCorners) {
    EXPECT_FLOAT_EQ(indicator->bottomLeft.x, 50);
    EXPECT_FLOAT_EQ(indicator->bottomLeft.y, 50);
    EXPECT_FLOAT_EQ(indicator->upperRight.x, 1230);
    EXPECT_FLOAT_EQ(indicator->upperRight.y, 670);
}

TEST_F(IndicatorScene, OnScreenTargetHidesTheArrowAndTheMarkerSitsOnIt) {
    target->GetTransform().SetPosition({2, 1, 0});
    rt.Step();
    // The expected point comes from the camera itself, so the test holds no pixel scale of its
    // own.
    Vec3 screen = camera->WorldToScreenPoint({2, 1, 0});
    EXPECT_FALSE(ArrowShown());
    EXPECT_NEAR(MarkerPosition().x, screen.x, 1e-3);
    EXPECT_NEAR(MarkerPosition().y, screen.y, 1e-3);
    EXPECT_FALSE(Label().empty()) << "the label is updated on screen too";
}

TEST_F(IndicatorScene, FarRightTargetPinsTheMarkerAndPointsTheArrowRight) {
    target->GetTransform().SetPosition({100, 0, 0});
    rt.Step();
    EXPECT_TRUE(ArrowShown());
    EXPECT_FLOAT_EQ(MarkerPosition().x, 1230);
    // The target is level with the camera, so the marker stays at half the screen height, 720 / 2
    // = 360, while x is clamped to the right limit.
    EXPECT_NEAR(MarkerPosition().y, 360, 1e-3);
    EXPECT_NEAR(Mathf::DeltaAngle(0, indicator->visual->GetTransform().GetEulerAngles().z), 0, 1e-3);
    target->GetTransform().SetPosition({0, -100, 0});
    rt.Step();
    // Angle 0 points right and angles grow counterclockwise, so a target straight below gives -90
    // and the marker rests on the lower limit, 50.
    EXPECT_NEAR(Mathf::DeltaAngle(0, indicator->visual->GetTransform().GetEulerAngles().z), -90, 1e-3);
    EXPECT_FLOAT_EQ(MarkerPosition().y, 50);
}

TEST_F(IndicatorScene, LabelShowsTheCameraDistanceRoundedHalfToEvenAndStaysUpright) {
    struct Case {
        Vec3 at;
        const char* text;
    };
    // The camera sits 10 units in front of the plane: a target right under it reads 10.
    for (Case c : {Case{{0, 0, 0}, "10m "}, Case{{0, 0, -7.5f}, "2m "}, Case{{0, 0, -6.5f}, "4m "}}) {
        // The last two cases are 2.5 and 3.5 units away and must read 2 and 4. Rounding halves up
        // would give 3 and 4, cutting off the fraction 2 and 3, so only half-to-even passes both.
        target->GetTransform().SetPosition(c.at);
        rt.Step();
        EXPECT_EQ(Label(), c.text);
    }
    // A target far above turns the arrow, and the label is the arrow's child. The label must
    // therefore undo that rotation to stay upright.
    target->GetTransform().SetPosition({0, 100, 0});
    rt.Step();
    auto& text = Testing::Found(indicator->distanceText.Get(), "the distance text");
    EXPECT_LT(Quat::Angle(text.GetTransform().GetRotation(), Quat::Identity()), 1e-3f);
    auto* label = &Testing::ComponentOf<RectTransform>(text);
    // Half the label's width plus half the arrow's, 30 + 15, puts the label at -45, so the two
    // rectangles touch without overlapping.
    EXPECT_FLOAT_EQ(label->GetAnchoredPosition().x, -0.5f * 60 - 0.5f * 30);
    EXPECT_FLOAT_EQ(label->GetAnchoredPosition().y, 0);
}

TEST_F(IndicatorScene, WithoutATargetNothingMoves) {
    // SetUp has already given the indicator a target but has run no frame, so the label is still
    // empty when the target is taken away.
    indicator->SetTarget(nullptr);
    Vec3 before = MarkerPosition();
    rt.Step();
    EXPECT_EQ(MarkerPosition(), before);
    EXPECT_TRUE(Label().empty());
}
