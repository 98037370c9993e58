/*
 * Checks how anchors, pivot, size and anchored position become screen corners, and what survives a
 * change of parent, screen, scale or rotation. The expected corners are plain arithmetic: the
 * anchors pick a span of the parent's rectangle, the size is added to that span, and the pivot
 * lies at the anchored position from the matching point of the span. The canvas covers 1280 x 720
 * until a test changes the screen. Several tests read corners straight after a setter, with no
 * frame step in between.
 */
#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

struct RectTransformTest : UiFixture {
    Canvas& canvas = MakeCanvas();
};

struct AnchorCase {
    const char* name;
    Placement placement;
    Vec2 lowerLeft, upperRight;
};

}  // namespace

TEST_F(RectTransformTest, AnchorsPivotSizeAndPositionGiveScreenCorners) {
    // Stretched with margins: the anchors span 1280 x 720 and the size adds (-20, -40), leaving
    // 1260 x 680 from (10, 20). Off-centre pivot: the point a quarter across and three quarters up
    // sits at (640, 360), so the left edge is 640 - 25 = 615 and the lower one 360 - 75 = 285.
    const AnchorCase cases[] = {
        {"centred", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}}, {590, 335}, {690, 385}},
        {"lower-left corner", {{0, 0}, {0, 0}, {0, 0}, {200, 100}, {10, 20}}, {10, 20}, {210, 120}},
        {"upper-right corner", {{1, 1}, {1, 1}, {1, 1}, {100, 40}, {-5, -5}}, {1175, 675}, {1275, 715}},
        {"stretched with margins", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -40}, {0, 0}}, {10, 20}, {1270, 700}},
        {"bottom bar", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 80}, {0, 10}}, {0, 10}, {1280, 90}},
        {"top-left pivot", {{0, 1}, {0, 1}, {0, 1}, {300, 60}, {20, -30}}, {20, 630}, {320, 690}},
        {"off-centre pivot", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {100, 100}, {0, 0}}, {615, 285}, {715, 385}},
        {"anchor range", {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.5f}, {0, 50}, {0, 100}}, {320, 435}, {960, 485}},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform& rect = MakeRect(c.name, canvas, c.placement);
        ExpectCorners(rect, c.lowerLeft, c.upperRight);
        EXPECT_NEAR(rect.GetRect().width, c.upperRight.x - c.lowerLeft.x, 1e-3f);
        EXPECT_NEAR(rect.GetRect().height, c.upperRight.y - c.lowerLeft.y, 1e-3f);
        EXPECT_EQ(rect.GetAnchoredPosition(), c.placement.position);
    }
}

TEST_F(RectTransformTest, NestedElementsAnchorToTheirParentsRectangle) {
    RectTransform& panel = MakeRect("Panel", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-200, -200}, {0, 0}});
    RectTransform& corner = MakeRect("Corner", panel, {{1, 1}, {1, 1}, {1, 1}, {50, 30}, {-10, -10}});
    RectTransform& inner = MakeRect("Inner", corner, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {0, 0}});

    ExpectCorners(panel, {100, 100}, {1180, 620});
    // This one hangs from the panel's upper right (1180, 620): less 10 gives (1170, 610), and less
    // its size gives (1120, 580).
    ExpectCorners(corner, {1120, 580}, {1170, 610});
    ExpectCorners(inner, {1125, 585}, {1165, 605});
    // GetRect is local and measured from the pivot, so half of 1080 x 520 lies to the left of and
    // below zero.
    EXPECT_EQ(panel.GetRect(), (Rect{-540, -260, 1080, 520}));

    // Moving the panel carries its subtree along.
    panel.SetAnchoredPosition({-50, 25});
    ExpectCorners(inner, {1075, 610}, {1115, 630});
}

TEST_F(RectTransformTest, ScaledCanvasCoversTheScreenInReferenceUnits) {
    CanvasScaler& scaler = canvas.GetGameObject().AddComponent<CanvasScaler>();
    scaler.SetUiScaleMode(ScaleMode::ScaleWithScreenSize);
    scaler.SetReferenceResolution({1920, 1080});
    RectTransform& box = MakeRect("Box", canvas, {{1, 0}, {1, 0}, {1, 0}, {300, 150}, {-30, 30}});

    // 1280 / 1920 and 720 / 1080 are both 2/3, so the match mode plays no part here.
    EXPECT_NEAR(canvas.GetScaleFactor(), 2.0f / 3.0f, 1e-5f);
    auto& canvasRect = Testing::ComponentOf<RectTransform>(canvas.GetGameObject());
    EXPECT_NEAR(canvasRect.GetRect().width, 1920, 1e-2f);
    EXPECT_NEAR(canvasRect.GetRect().height, 1080, 1e-2f);
    ExpectCorners(canvasRect, {0, 0}, {1280, 720});
    // Right edge: (1920 - 30) * 2/3 = 1260. Left edge, 300 units before it: 1590 * 2/3 = 1060.
    ExpectCorners(box, {1060, 20}, {1260, 120});
}

TEST_F(RectTransformTest, ScalerModesOnAWideScreen) {
    struct Case {
        const char* name;
        ScaleMode mode;
        ScreenMatchMode match;
        float matchWidthOrHeight;
        float expected;
    };
    // The screen is 1280 / 800 = 1.6 times the reference width and 720 / 600 = 1.2 times its
    // height. Expand takes the smaller ratio and shrink the larger; halfway is sqrt(1.6 * 1.2) =
    // 1.3856, not the mean 1.4. Constant pixel size uses neither, but the scale factor 2 set
    // below.
    const Case cases[] = {
        {"match width", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0, 1.6f},
        {"match height", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 1, 1.2f},
        {"halfway, in log space", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.385641f},
        {"expand", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::Expand, 0, 1.2f},
        {"shrink", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::Shrink, 0, 1.6f},
        {"constant pixel size", ScaleMode::ConstantPixelSize, ScreenMatchMode::MatchWidthOrHeight, 0, 2.0f},
    };
    CanvasScaler& scaler = canvas.GetGameObject().AddComponent<CanvasScaler>();
    scaler.SetReferenceResolution({800, 600});
    scaler.SetScaleFactor(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scaler.SetUiScaleMode(c.mode);
        scaler.SetScreenMatchMode(c.match);
        scaler.SetMatchWidthOrHeight(c.matchWidthOrHeight);
        EXPECT_NEAR(canvas.GetScaleFactor(), c.expected, 1e-4f);
    }
}

TEST_F(RectTransformTest, UnusableScalerSettingsFallBackToOneWithAWarning) {
    CanvasScaler& scaler = canvas.GetGameObject().AddComponent<CanvasScaler>();
    scaler.SetUiScaleMode(ScaleMode::ScaleWithScreenSize);
    // A reference width of zero gives no usable ratio; the canvas then keeps a scale of 1 and
    // still covers the whole screen.
    scaler.SetReferenceResolution({0, 600});
    EXPECT_FLOAT_EQ(canvas.GetScaleFactor(), 1.0f);
    EXPECT_TRUE(rt.LogContains("no usable scale"));
    ExpectCorners(Testing::ComponentOf<RectTransform>(canvas.GetGameObject()), {0, 0}, {1280, 720});
}

TEST_F(RectTransformTest, ScreenResizeKeepsElementsAnchored) {
    RectTransform& corner = MakeRect("Corner", canvas, {{1, 1}, {1, 1}, {1, 1}, {100, 40}, {-5, -5}});
    RectTransform& stretched = MakeRect("Stretched", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}});
    ExpectCorners(corner, {1175, 675}, {1275, 715});

    rt->Static<Device>().SetScreen(800, 600, 96);
    // Still 5 px from the new upper right corner: 800 - 5 = 795 and 600 - 5 = 595.
    ExpectCorners(corner, {695, 555}, {795, 595});
    ExpectCorners(stretched, {10, 10}, {790, 590});
    EXPECT_EQ(corner.GetAnchoredPosition(), (Vec2{-5, -5}));
}

TEST_F(RectTransformTest, MovingTheTransformMovesTheElementAndItsAnchoredPosition) {
    RectTransform& marker = MakeRect("Marker", canvas);
    marker.GetTransform().SetPosition({400, 300, 0});
    ExpectCorners(marker, {350, 250}, {450, 350});
    // Measured from the centre anchor: 400 - 640 = -240 and 300 - 360 = -60.
    EXPECT_EQ(marker.GetAnchoredPosition(), (Vec2{-240, -60}));

    // Still anchored to the centre afterwards: the next frame places the tree again.
    rt->Static<Device>().SetScreen(1920, 1080, 96);
    rt.Step();
    // The new centre (960, 540) plus the kept offset (-240, -60).
    ExpectNear(marker.GetTransform().GetPosition(), {720, 480}, "pivot");
}

TEST_F(RectTransformTest, ChangingAnchorsKeepsAnchoredPositionAndSize) {
    RectTransform& rect = MakeRect("Box", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}});
    rect.SetAnchors({0, 0}, {0, 0});
    EXPECT_EQ(rect.GetAnchoredPosition(), (Vec2{10, 20}));
    // The same position now counts from the canvas's lower-left corner, so part of the box leaves
    // the screen: 10 - 50 = -40.
    ExpectCorners(rect, {-40, -5}, {60, 45});
}

TEST_F(RectTransformTest, OffsetsSetTheEdgesOfAStretchedElement) {
    RectTransform& rect = MakeRect("Box", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    rect.SetOffsetMin({10, 20});
    // Offsets run from the anchors to the edges, so a negative maximum pulls the upper-right
    // corner inward: 1280 - 30 = 1250.
    rect.SetOffsetMax({-30, -40});
    ExpectCorners(rect, {10, 20}, {1250, 680});
    EXPECT_EQ(rect.GetOffsetMin(), (Vec2{10, 20}));
    EXPECT_EQ(rect.GetOffsetMax(), (Vec2{-30, -40}));
}

TEST_F(RectTransformTest, RotatedElementHasRotatedCornersAndHitArea) {
    RectTransform& rect = MakeRect("Arrow", canvas, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}});
    const Vec2 aboveCentre{660, 400};
    EXPECT_FALSE(rect.ContainsWorldPoint(aboveCentre));

    rect.GetTransform().SetEulerAngles({0, 0, 90});
    // A quarter turn anticlockwise takes (x, y) to (-y, x) about the pivot, so the local
    // lower-left (-50, -25) becomes (25, -50), which is (665, 310) on screen. The corners keep
    // their local names and order.
    auto c = rect.GetWorldCorners();
    ExpectNear(c[0], {665, 310}, "lower-left");
    ExpectNear(c[1], {615, 310}, "upper-left");
    ExpectNear(c[2], {615, 410}, "upper-right");
    ExpectNear(c[3], {665, 410}, "lower-right");
    EXPECT_TRUE(rect.ContainsWorldPoint(aboveCentre));
    // This point was inside before the turn, when the right edge was at 690; now that edge is at
    // 665.
    EXPECT_FALSE(rect.ContainsWorldPoint({680, 360}));
}

TEST_F(RectTransformTest, ReparentingKeepsTheWorldPlacement) {
    RectTransform& panel = MakeRect("Panel", canvas, {{0, 0}, {0, 0}, {0, 0}, {400, 400}, {100, 100}});
    RectTransform& box = MakeRect("Box", canvas, {{0, 0}, {0, 0}, {0, 0}, {50, 50}, {200, 300}});
    // The box stays where it is on screen when its parent changes, and from then on moves with the
    // panel.
    box.GetTransform().SetParent(&panel.GetTransform());
    ExpectCorners(box, {200, 300}, {250, 350});

    panel.SetAnchoredPosition({150, 100});
    ExpectCorners(box, {250, 300}, {300, 350});
}

TEST_F(RectTransformTest, CanvasMadeInCodeGetsARectTransform) {
    GameObject& object = rt->CreateGameObject("Bare");
    Canvas& bare = object.AddComponent<Canvas>();
    // Adding a Canvas to a plain object brings a RectTransform along.
    ASSERT_NE(object.GetComponent<RectTransform>(), nullptr);
    EXPECT_TRUE(bare.IsRootCanvas());
    ExpectCorners(Testing::ComponentOf<RectTransform>(object), {0, 0}, {1280, 720});
}

TEST_F(RectTransformTest, MovingAStretchedElementToAnotherParentReanchorsItsChildren) {
    RectTransform& big = MakeRect("Big", canvas, {{0, 0}, {0, 0}, {0, 0}, {400, 400}, {100, 100}});
    RectTransform& small = MakeRect("Small", canvas, {{0, 0}, {0, 0}, {0, 0}, {200, 200}, {700, 100}});
    RectTransform& frame = MakeRect("Frame", big, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    RectTransform& badge = MakeRect("Badge", frame, {{1, 1}, {1, 1}, {1, 1}, {20, 20}, {0, 0}});
    ExpectCorners(badge, {480, 480}, {500, 500});

    frame.GetTransform().SetParent(&small.GetTransform());
    // The change of parent keeps the frame's place in the world, so its offset is cleared by hand
    // to make the stretched anchors cover the small panel exactly.
    frame.SetAnchoredPosition({0, 0});
    ExpectCorners(frame, {700, 100}, {900, 300});
    ExpectCorners(badge, {880, 280}, {900, 300});
}
