/*
 * Gives UI tests a fixture that owns a runtime with a fixed screen, builds objects directly in
 * code and drives the pointer. The Make functions build on one another: MakeButton uses Make,
 * which uses MakeRect, and a Placement carries the geometry through them. Tap injects input and
 * steps frames, so its effects can be checked as soon as it returns. The Expect functions compare
 * world positions in pixels.
 */
#pragma once
// A runtime with a 1280x720 screen and helpers that build small UI trees in code.

#include <gtest/gtest.h>

#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

namespace UiTesting {

using namespace Engine;

// By default a 100x100 box centred on its parent. Field order matters, since MakeButton fills it
// by position.
struct Placement {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 size{100, 100};
    Vec2 position{0, 0};
};

// Compares x and y within a thousandth of a pixel and ignores z.
inline void ExpectNear(Vec3 actual, Vec2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what << " x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what << " y";
}

// Corners run clockwise from the lower left, so the two mixed corners are put together from the
// given ones.
inline void ExpectCorners(RectTransform& rect, Vec2 lowerLeft, Vec2 upperRight) {
    auto c = rect.GetWorldCorners();
    ExpectNear(c[0], lowerLeft, "lower-left");
    ExpectNear(c[1], {lowerLeft.x, upperRight.y}, "upper-left");
    ExpectNear(c[2], upperRight, "upper-right");
    ExpectNear(c[3], {upperRight.x, lowerLeft.y}, "lower-right");
}

struct UiFixture : ::testing::Test {
    Testing::TestRuntime rt;
    // Declared after rt, so it is destroyed before the runtime it refers to.
    Runtime::Scope scope{*rt};

    UiFixture() { rt->Static<Device>().SetScreen(1280, 720, 96); }

    Canvas& MakeCanvas(const std::string& name = "Canvas") {
        GameObject& object = rt->CreateGameObject(name);
        object.AddComponent<RectTransform>();
        return object.AddComponent<Canvas>();
    }

    RectTransform& MakeRect(const std::string& name, Component& parent, const Placement& p = {}) {
        GameObject& object = rt->CreateGameObject(name, &parent.GetTransform());
        RectTransform& rect = object.AddComponent<RectTransform>();
        rect.SetAnchors(p.anchorMin, p.anchorMax);
        rect.SetPivot(p.pivot);
        rect.SetSizeDelta(p.size);
        rect.SetAnchoredPosition(p.position);
        return rect;
    }

    template <class T>
    T& Make(const std::string& name, Component& parent, const Placement& p = {}) {
        return MakeRect(name, parent, p).GetGameObject().AddComponent<T>();
    }

    // A button with an image, placed with its lower-left corner at `at` in canvas units.
    Button& MakeButton(const std::string& name, Component& parent, Vec2 at, Vec2 size = {100, 50}) {
        // With anchors and pivot all at the parent's lower-left corner, the position is the
        // button's own lower-left corner: at {10, 20}, the default size reaches to {110, 70}.
        Placement p{{0, 0}, {0, 0}, {0, 0}, size, at};
        Image& image = Make<Image>(name, parent, p);
        return image.GetGameObject().AddComponent<Button>();
    }

    Input& Pointer() { return rt->Static<Input>(); }

    // Press and release at screen pixels, one frame each.
    void Tap(Vec2 down, Vec2 up) {
        // Press and release fall in separate frames, so the UI sees the pointer go down before it
        // comes up. Different points for the two make a press that ends elsewhere.
        Pointer().InjectPress(down);
        rt.Step();
        Pointer().InjectRelease(up);
        rt.Step();
    }
    void Tap(Vec2 at) { Tap(at, at); }
};

}  // namespace UiTesting
