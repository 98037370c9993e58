/*
 * Drives a UI button with injected pointer presses and releases and checks which listeners run.
 * The fixture sets up one canvas and one button with a counting listener; tests add covers,
 * groups, canvases or more listeners around it and tap at chosen points. An injected press or
 * release takes effect in a later runtime step, so tests that inject by hand must step before
 * checking the result. Clicking from code is compared with the pointer path in several states.
 */
#include <stdexcept>

#include "tests/platform/ui/UiTestSupport.h"

using namespace Engine;
using namespace UiTesting;

namespace {

// A receiver with a member function, for listeners that are registered and removed by object and
// method.
struct Counter {
    int clicks = 0;
    void OnClicked() { ++clicks; }
};

// The canvas is declared before the button because the button is created inside it. The
// constructor's listener is the first one registered, so `clicks` counts in every test until all
// listeners are removed.
struct ButtonTest : UiFixture {
    Canvas& canvas = MakeCanvas();
    // Lower-left corner at (100, 100), 100 x 50.
    Button& button = MakeButton("Button", canvas, {100, 100});
    int clicks = 0;

    ButtonTest() {
        button.OnClick().AddListener([this] { ++clicks; });
    }
};

}  // namespace

TEST_F(ButtonTest, PressAndReleaseInsideClicks) {
    Tap({150, 125});
    EXPECT_EQ(clicks, 1);
    // One unit inside the left and top edges, as the button spans 100 to 200 by 100 to 150.
    Tap({101, 149});
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, PressAndReleaseInjectedBetweenTwoFramesClickOnce) {
    // Both events wait for the same step, so neither may overwrite or hide the other.
    Pointer().InjectPress({150, 125});
    Pointer().InjectRelease({150, 125});
    rt.Step();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, PressOrReleaseOutsideDoesNotClick) {
    struct Case {
        const char* name;
        Vec2 down, up;
    };
    // The last two cases miss by one unit, at x = 99 and y = 151.
    const Case cases[] = {
        {"released outside", {150, 125}, {300, 125}},
        {"pressed outside", {300, 125}, {150, 125}},
        {"beside the button", {99, 125}, {99, 125}},
        {"above the button", {150, 151}, {150, 151}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tap(c.down, c.up);
        EXPECT_EQ(clicks, 0);
    }
}

TEST_F(ButtonTest, ListenersAreRemovedByHandleOrByReceiverAndMethod) {
    Counter kept, removed;
    int byHandle = 0;
    button.OnClick().AddListener(&kept, &Counter::OnClicked);
    button.OnClick().AddListener(&removed, &Counter::OnClicked);
    int handle = button.OnClick().AddListener([&] { ++byHandle; });

    // `kept` uses the same method, so the match has to include the receiver.
    button.OnClick().RemoveListener(&removed, &Counter::OnClicked);
    button.OnClick().RemoveListener(handle);
    Tap({150, 125});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(kept.clicks, 1);
    EXPECT_EQ(removed.clicks, 0);
    EXPECT_EQ(byHandle, 0);

    button.OnClick().RemoveAllListeners();
    Tap({150, 125});
    // The fixture's own listener went too, so its count stays at 1.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(kept.clicks, 1);
}

TEST_F(ButtonTest, AListenerRemovedDuringTheClickIsSkipped) {
    Counter later;
    // Registered before `later`, so it runs first and changes the list in the middle of the
    // dispatch.
    button.OnClick().AddListener([&] { button.OnClick().RemoveListener(&later, &Counter::OnClicked); });
    button.OnClick().AddListener(&later, &Counter::OnClicked);
    Tap({150, 125});
    EXPECT_EQ(later.clicks, 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    Counter after;
    // Sits between the fixture's listener and `after`, so both sides of the failure are checked.
    button.OnClick().AddListener([] { throw std::runtime_error("listener broke"); });
    button.OnClick().AddListener(&after, &Counter::OnClicked);
    Tap({150, 125});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(after.clicks, 1);
    EXPECT_TRUE(rt.LogContains("listener broke"));
}

TEST_F(ButtonTest, TheTopmostTargetTakesThePointer) {
    // A later sibling lies on top; a plain image on top blocks, unless it is no raycast target.
    int topClicks = 0;
    Button& top = MakeButton("Top", canvas, {120, 100});
    top.OnClick().AddListener([&] { ++topClicks; });
    // x = 130 lies in both buttons, while 110 lies only in the first.
    Tap({130, 125});
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(clicks, 0);
    Tap({110, 125});
    EXPECT_EQ(clicks, 1);

    // The image has no listener, yet it swallows the tap until it stops being a raycast target.
    Image& cover = Make<Image>("Cover", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    Tap({110, 125});
    EXPECT_EQ(clicks, 1);
    cover.SetRaycastTarget(false);
    Tap({110, 125});
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, TheLabelOfAButtonClicksTheButton) {
    // The label lies over its button and is hit first, so the click has to pass up to the parent.
    Text& label = Make<Text>("Label", button, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    label.SetText("Play");
    Tap({150, 125});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, HigherSortingOrderCanvasLiesOnTop) {
    Canvas& popup = MakeCanvas("Popup");
    int popupClicks = 0;
    // Same place as the first button, so only the order of the canvases decides.
    MakeButton("PopupButton", popup, {100, 100}).OnClick().AddListener([&] { ++popupClicks; });
    // Made later, the popup canvas is on top at equal sorting order...
    Tap({150, 125});
    EXPECT_EQ(popupClicks, 1);
    EXPECT_EQ(clicks, 0);
    // ...and below once the first canvas sorts higher.
    canvas.SetSortingOrder(5);
    Tap({150, 125});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(popupClicks, 1);
}

TEST_F(ButtonTest, OpacityGroupsBlockOrPassThePointer) {
    // A second button under `button`, inside a group on top of it.
    GameObject& groupObject = MakeRect("Group", canvas, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}).GetGameObject();
    CanvasGroup& group = groupObject.AddComponent<CanvasGroup>();
    int overClicks = 0;
    // Exactly over the first button, so a single tap shows which of the two gets it.
    Button& over = MakeButton("Over", Testing::ComponentOf<RectTransform>(groupObject), {100, 100});
    over.OnClick().AddListener([&] { ++overClicks; });

    Tap({150, 125});
    EXPECT_EQ(overClicks, 1);
    EXPECT_EQ(clicks, 0);

    // Not interactable: the group's button ignores the pointer and still covers what lies below.
    group.SetInteractable(false);
    Tap({150, 125});
    EXPECT_EQ(overClicks, 1);
    EXPECT_EQ(clicks, 0);
    // The group's setting also refuses clicks made from code.
    EXPECT_FALSE(over.Click());

    // Not blocking: the pointer passes through the group to the button below.
    group.SetInteractable(true);
    group.SetBlocksRaycasts(false);
    Tap({150, 125});
    EXPECT_EQ(overClicks, 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, InactiveDisabledOrNonInteractableButtonsIgnoreThePointer) {
    // Each of the three switches is turned back before the next is tried, so each has to block the
    // pointer alone. The last tap shows that the button recovers.
    button.GetGameObject().SetActive(false);
    Tap({150, 125});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.Click());

    button.GetGameObject().SetActive(true);
    button.SetEnabled(false);
    Tap({150, 125});
    EXPECT_EQ(clicks, 0);

    button.SetEnabled(true);
    button.SetInteractable(false);
    Tap({150, 125});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.Click());

    button.SetInteractable(true);
    Tap({150, 125});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, HidingTheButtonWhileHeldCancelsTheClick) {
    Pointer().InjectPress({150, 125});
    // This step lets the button register the press before it is hidden.
    rt.Step();
    button.GetGameObject().SetActive(false);
    // The button spends one frame hidden. It is shown again before the release, so a missing click
    // can only come from that frame.
    rt.Step();
    button.GetGameObject().SetActive(true);
    Pointer().InjectRelease({150, 125});
    rt.Step();
    EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, ClickFromCodeRunsTheListeners) {
    // Runs the listeners directly, with no pointer event and no frame step.
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, PressedAndDisabledStatesTintTheGraphic) {
    Image& image = Testing::ComponentOf<Image>(button.GetGameObject());
    Pointer().InjectPress({150, 125});
    rt.Step();
    EXPECT_TRUE(button.IsPressed());
    EXPECT_EQ(image.GetStateTint(), Selectable::DEFAULT_PRESSED_COLOR);
    Pointer().InjectRelease({150, 125});
    rt.Step();
    EXPECT_EQ(image.GetStateTint(), Color::White());

    button.SetInteractable(false);
    rt.Step();
    EXPECT_EQ(image.GetStateTint(), Selectable::DEFAULT_DISABLED_COLOR);
    // The disabled alpha has to reach the colour used for drawing, not only the stored tint.
    EXPECT_EQ(image.DrawColor(1).a, Selectable::DEFAULT_DISABLED_COLOR.a);
}

TEST_F(ButtonTest, ClicksLandOnAScaledCanvasInScreenPixels) {
    CanvasScaler& scaler = canvas.GetGameObject().AddComponent<CanvasScaler>();
    scaler.SetUiScaleMode(ScaleMode::ConstantPixelSize);
    scaler.SetScaleFactor(2);
    // The button now spans (200, 200) to (400, 300) in pixels.
    Tap({150, 125});
    EXPECT_EQ(clicks, 0);
    // In canvas units this is (195, 145), just inside the far corner.
    Tap({390, 290});
    EXPECT_EQ(clicks, 1);
}
