/*
 * Drives a slider by setters and by an injected pointer, then checks the clamped value, the change
 * notifications and the fill. The fixture nests a stretched fill image in a stretched area inside
 * a 400 x 20 bar, so the fill's corners show the value as a share of the bar. A listener records
 * reported values in a list that tests compare or clear. Injected pointer input is followed by a
 * frame step before the value is read.
 */
#include <cmath>

#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

struct SliderTest : UiFixture {
    Canvas& canvas = MakeCanvas();
    // A 400 x 20 bar with its lower-left corner at (100, 100), a stretched fill area inside.
    Slider& slider = Make<Slider>("Bar", canvas, {{0, 0}, {0, 0}, {0, 0}, {400, 20}, {100, 100}});
    RectTransform& fillArea = MakeRect("FillArea", slider, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    Image& fill = Make<Image>("Fill", fillArea, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    RectTransform& fillRect = Testing::ComponentOf<RectTransform>(fill.GetGameObject());
    std::vector<float> changes;

    SliderTest() {
        slider.GetGameObject().AddComponent<Image>();  // the bar's background, hit by the pointer
        slider.SetFillRect(&fillRect);
        slider.OnValueChanged().AddListener([this](float v) { changes.push_back(v); });
    }
};

}  // namespace

TEST_F(SliderTest, ValuesAreClampedToTheRange) {
    struct Case {
        const char* name;
        float min, max;
        bool whole;
        float set, expected;
    };
    // Whole numbers round halves to the even neighbour: 2.5 gives 2, not 3. A range given
    // backwards still limits 12 to 10, and not-a-number ends at the minimum.
    const Case cases[] = {
        {"inside", 0, 10, false, 3.3f, 3.3f},
        {"below", 0, 10, false, -5, 0},
        {"above", 0, 10, false, 15, 10},
        {"whole, half to even (down)", 0, 10, true, 2.5f, 2},
        {"whole, half to even (up)", 0, 10, true, 3.5f, 4},
        {"negative range", -4, -2, false, 0, -2},
        {"reversed range", 10, 0, false, 12, 10},
        {"not a number", 1, 10, false, NAN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider.SetWholeNumbers(c.whole);
        slider.SetMinValue(c.min);
        slider.SetMaxValue(c.max);
        // Set last, because moving a bound can clamp the value left by the previous case.
        slider.SetValue(c.set);
        EXPECT_FLOAT_EQ(slider.GetValue(), c.expected);
    }
}

TEST_F(SliderTest, ShrinkingTheRangeClampsTheValueAndNotifies) {
    slider.SetMaxValue(10);
    slider.SetValue(8);
    // Drops the notification for 8, leaving just the one that the smaller maximum causes.
    changes.clear();
    slider.SetMaxValue(4);
    EXPECT_FLOAT_EQ(slider.GetValue(), 4);
    EXPECT_EQ(changes, std::vector<float>{4});
}

TEST_F(SliderTest, ChangeNotificationsOnlyForRealChanges) {
    slider.SetMaxValue(10);
    slider.SetValue(5);
    slider.SetValue(5);
    slider.SetValue(50);
    slider.SetValue(12);  // clamps to 10 again: no change
    slider.SetValueWithoutNotify(2);
    // The repeated 5, the second clamp to 10 and the silent set add nothing.
    EXPECT_EQ(changes, (std::vector<float>{5, 10}));
    EXPECT_FLOAT_EQ(slider.GetValue(), 2);
}

TEST_F(SliderTest, FillFollowsTheValueInEachDirection) {
    struct Case {
        SliderDirection direction;
        Vec2 lowerLeft, upperRight;
    };
    // Value 2.5 of 10: a quarter of the 400 x 20 bar.
    const Case cases[] = {
        {SliderDirection::LeftToRight, {100, 100}, {200, 120}},
        {SliderDirection::RightToLeft, {400, 100}, {500, 120}},
        {SliderDirection::BottomToTop, {100, 100}, {500, 105}},
        {SliderDirection::TopToBottom, {100, 115}, {500, 120}},
    };
    slider.SetMaxValue(10);
    slider.SetValue(2.5f);
    // The value stays at 2.5 here, so the change of direction alone has to move the fill. Vertical
    // directions take a quarter of the height: 20 / 4 = 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.direction));
        slider.SetDirection(c.direction);
        ExpectCorners(fillRect, c.lowerLeft, c.upperRight);
    }
    slider.SetDirection(SliderDirection::LeftToRight);
    slider.SetValue(10);
    ExpectCorners(fillRect, {100, 100}, {500, 120});
    slider.SetValue(0);
    EXPECT_NEAR(fillRect.GetRect().width, 0, 1e-4f);
}

TEST_F(SliderTest, AFilledImageFillIsSetByAmount) {
    fill.SetType(ImageType::Filled);
    slider.SetMaxValue(4);
    slider.SetValue(3);
    EXPECT_FLOAT_EQ(fill.GetFillAmount(), 0.75f);
    // The amount carries 3 / 4, while the fill's rectangle keeps the whole bar instead of
    // shrinking.
    ExpectCorners(fillRect, {100, 100}, {500, 120});
}

TEST_F(SliderTest, AnEmptyRangeReadsAsZero) {
    slider.SetMinValue(3);
    slider.SetMaxValue(3);
    EXPECT_FLOAT_EQ(slider.GetValue(), 3);
    // With equal bounds the share would be 0 / 0; it reads as 0 instead.
    EXPECT_FLOAT_EQ(slider.GetNormalizedValue(), 0);
}

TEST_F(SliderTest, DraggingThePointerSetsTheValue) {
    slider.SetMaxValue(8);
    Pointer().InjectPress({200, 110});
    rt.Step();
    // (200 - 100) / 400 is a quarter of the bar, and a quarter of 8 is 2.
    EXPECT_FLOAT_EQ(slider.GetValue(), 2);
    Pointer().InjectPosition({700, 110});  // past the end: clamped
    rt.Step();
    EXPECT_FLOAT_EQ(slider.GetValue(), 8);
    Pointer().InjectRelease({300, 110});
    rt.Step();
    // Releasing at x = 300, which would mean 4, does not set the value.
    EXPECT_FLOAT_EQ(slider.GetValue(), 8);

    // The same press gave 2 earlier; a slider that is not interactable ignores it and stays at 8.
    slider.SetInteractable(false);
    Pointer().InjectPress({200, 110});
    rt.Step();
    EXPECT_FLOAT_EQ(slider.GetValue(), 8);
}
