#include "platform/ui/LayoutGroup.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

struct LayoutGroupTest : UiFixture {
    Canvas& canvas = MakeCanvas();
    // A 500 x 40 container with its lower-left corner at (100, 100).
    RectTransform& container = MakeRect("Container", canvas, {{0, 0}, {0, 0}, {0, 0}, {500, 40}, {100, 100}});

    std::vector<RectTransform*> AddChildren(int count, Vec2 size) {
        std::vector<RectTransform*> children;
        for (int i = 0; i < count; ++i)
            children.push_back(&MakeRect("Child" + std::to_string(i), container, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, {0, 0}}));
        return children;
    }
};

}  // namespace

TEST_F(LayoutGroupTest, ExpandedCellsSpreadMarksEvenlyAlongABar) {
    auto& group = container.GetGameObject().AddComponent<HorizontalLayoutGroup>();
    group.SetChildAlignment(TextAnchor::MiddleCenter);
    auto marks = AddChildren(10, {4, 40});
    Canvas::ForceUpdateCanvases(*rt);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Ten cells share 500, so each is 50 wide and the first centre lies at 100 + 25 = 125. The
        // marks stay 4 wide because child control is not switched on.
        ExpectNear(marks[size_t(i)]->GetTransform().GetPosition(), {125.0f + 50.0f * float(i), 120}, "centre");
        EXPECT_NEAR(marks[size_t(i)]->GetRect().width, 4, 1e-4f);
    }
}

TEST_F(LayoutGroupTest, ControlledChildrenFillTheirCellsWithPaddingAndSpacing) {
    auto& group = container.GetGameObject().AddComponent<HorizontalLayoutGroup>();
    group.SetPadding({10, 10, 5, 5});
    group.SetSpacing(20);
    group.SetChildControl(true, true);
    auto cells = AddChildren(3, {1, 1});
    Canvas::ForceUpdateCanvases(*rt);
    // (500 - 20 padding - 40 spacing) / 3 = 146.67 wide, 30 high.
    ExpectCorners(*cells[0], {110, 105}, {256.6667f, 135});
    // The next cell starts one spacing further on: 256.67 + 20 = 276.67.
    ExpectCorners(*cells[1], {276.6667f, 105}, {423.3333f, 135});
    ExpectCorners(*cells[2], {443.3333f, 105}, {590, 135});
}

TEST_F(LayoutGroupTest, UnexpandedColumnIsAlignedAndSkipsInactiveChildren) {
    container.SetSizeDelta({100, 300});
    auto& group = container.GetGameObject().AddComponent<VerticalLayoutGroup>();
    group.SetChildForceExpand(false, false);
    group.SetChildAlignment(TextAnchor::LowerRight);
    group.SetSpacing(10);
    auto rows = AddChildren(3, {60, 40});
    rows[1]->GetGameObject().SetActive(false);
    rt.Step();  // layout runs every frame
    // Lower-right alignment puts the last row on the bottom edge. Row 0 starts at 100 + 40 + 10 =
    // 150; a slot for the inactive row would have pushed it to 200.
    ExpectCorners(*rows[2], {140, 100}, {200, 140});
    ExpectCorners(*rows[0], {140, 150}, {200, 190});
}

// The layout walk keeps which objects hold a group; a group added once frames have run, or made
// inside a creation batch while the layout was forced, still lays out its children on the next frame.
TEST_F(LayoutGroupTest, AGroupAddedLaterOrMadeInACreationBatchLaysOutFromTheNextFrame) {
    auto first = AddChildren(2, {4, 40});
    rt.Step();  // laid out once without a group
    container.GetGameObject().AddComponent<HorizontalLayoutGroup>().SetChildAlignment(TextAnchor::MiddleCenter);
    rt.Step();
    ExpectNear(first[0]->GetTransform().GetPosition(), {225, 120}, "the later group's first cell");
    ExpectNear(first[1]->GetTransform().GetPosition(), {475, 120}, "the later group's second cell");

    RectTransform* made = nullptr;
    std::vector<RectTransform*> cells;
    {
        Runtime::CreationBatch batch(*rt);
        made = &MakeRect("Made", canvas, {{0, 0}, {0, 0}, {0, 0}, {500, 40}, {100, 300}});
        made->GetGameObject().AddComponent<HorizontalLayoutGroup>().SetChildAlignment(TextAnchor::MiddleCenter);
        for (int i = 0; i < 2; ++i)
            cells.push_back(&MakeRect("MadeChild" + std::to_string(i), *made, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {4, 40}, {0, 0}}));
        Canvas::ForceUpdateCanvases(*rt);  // a layout while the batch's objects are not out yet
    }
    rt.Step();
    ExpectNear(cells[0]->GetTransform().GetPosition(), {225, 320}, "the batch's first cell");
    ExpectNear(cells[1]->GetTransform().GetPosition(), {475, 320}, "the batch's second cell");
}
