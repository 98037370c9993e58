/*
 * Drives a windowed renderer through SDL's real event queue and checks what reaches the runtime.
 * The fixture opens a small software window for each test; a test then pushes SDL events, steps
 * the runtime so that they are pumped, and reads the effect from the pause and quit state, the
 * device or the input.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL.h>

#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// SDL's dummy video driver gives real windows without a display, so the event pump can be
// tested anywhere; events are pushed into SDL's queue as the system would deliver them.
struct WindowFixture : ::testing::Test {
    Testing::TestRuntime rt;
    RenderSystem* window = nullptr;

    void SetUp() override {
        // SDL picks its video driver when video starts, so this has to come before the window is
        // created.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WindowOptions options;
        options.width = 400;
        options.height = 300;
        options.vsync = false;
        options.software = true;
        window = CreateWindowedRenderer(*rt, options);
        ASSERT_NE(window, nullptr) << "dummy video driver unavailable";
    }
    void Push(Uint8 windowEvent) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = windowEvent;
        // A window event names its window by ID, so a real one is looked up, with the first window
        // found as fallback when none has mouse focus.
        e.window.windowID = SDL_GetWindowID(SDL_GetMouseFocus() ? SDL_GetMouseFocus() : FirstWindow());
        SDL_PushEvent(&e);
    }
    static SDL_Window* FirstWindow() {
        // SDL numbers windows from 1, as 0 marks an invalid ID.
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
        return nullptr;
    }
};

}  // namespace

TEST_F(WindowFixture, ReportsItsSizeAndDrawsFrames) {
    EXPECT_FALSE(window->IsHeadless());
    EXPECT_EQ(rt->Static<Device>().ScreenWidth(), 400);
    EXPECT_EQ(rt->Static<Device>().ScreenHeight(), 300);
    rt.Step(2);
    EXPECT_EQ(window->LastFrame().frames, 2);
    EXPECT_GE(window->LastFrame().drawCalls, 1);
}

TEST_F(WindowFixture, MinimiseAndFocusPauseTheRuntime) {
    struct Case { Uint8 event; bool paused; };
    // The steps share one runtime and alternate, so each event has to flip the state left by the
    // one before.
    const Case steps[] = {
        {SDL_WINDOWEVENT_MINIMIZED, true}, {SDL_WINDOWEVENT_RESTORED, false},
        {SDL_WINDOWEVENT_FOCUS_LOST, true}, {SDL_WINDOWEVENT_FOCUS_GAINED, false},
    };
    for (const Case& c : steps) {
        SCOPED_TRACE(int(c.event));
        Push(c.event);
        rt.Step();
        EXPECT_EQ(rt->IsPaused(), c.paused);
    }
}

TEST_F(WindowFixture, MouseReachesThePointerAndQuitReachesTheRuntime) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 50;
    SDL_PushEvent(&down);
    rt.Step();
    EXPECT_TRUE(rt->Static<Input>().PointerDown());
    // SDL counts y down from the top, the pointer up from the bottom. Row 50 has its centre at
    // 50.5, giving 300 - 50.5 = 249.5.
    EXPECT_NEAR(rt->Static<Input>().PointerPosition().y, 300 - 50.5f, 1e-3);

    // The button is still held here and no button-up event is sent, so the release can come from
    // the focus loss alone.
    Push(SDL_WINDOWEVENT_FOCUS_LOST);
    rt.Step();
    EXPECT_TRUE(rt->Static<Input>().PointerUp()) << "losing the focus lets go of the pointer";

    EXPECT_FALSE(rt->IsQuitRequested());
    Push(SDL_WINDOWEVENT_CLOSE);
    rt.Step();
    EXPECT_TRUE(rt->IsQuitRequested());
}
