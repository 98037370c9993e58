#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input/Input.h"
#include "platform/input/SdlPointerSource.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Defaults describe a left click from an ordinary mouse. Passing SDL_TOUCH_MOUSEID as which marks
// an event that SDL made up from a touch.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
    return e;
}

SDL_Event Motion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, measured from the top left,
// not in points like the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

struct SdlPointerFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Input& input = rt->Static<Input>();
    // Declared after input, because it is constructed from that reference.
    SdlPointerSource source{input};
    // A 400x300-point window drawn at twice the density: 800x600 pixels.
    void SetUp() override { source.SetWindowSize(400, 300, 800, 600); }
};

}  // namespace

TEST_F(SdlPointerFixture, MousePointsBecomePixelsFromTheLowerLeft) {
    EXPECT_TRUE(source.Feed(MouseButton(SDL_MOUSEBUTTONDOWN, 0, 0)));
    rt.Step();
    EXPECT_TRUE(input.PointerDown());
    // The centre of point 0 is 0.5, and doubled for the density that is pixel 1. Measured from the
    // bottom, y is 600 - 1 = 599.
    EXPECT_NEAR(input.PointerPosition().x, 1.0f, 1e-4);   // centre of the top-left point
    EXPECT_NEAR(input.PointerPosition().y, 599.0f, 1e-4);

    source.Feed(Motion(399, 299));
    source.Feed(MouseButton(SDL_MOUSEBUTTONUP, 399, 299));
    rt.Step();
    EXPECT_TRUE(input.PointerUp());
    // Point (399, 299) gives x = 399.5 * 2 = 799 and y = 600 - 299.5 * 2 = 1.
    EXPECT_NEAR(input.PointerPosition().x, 799.0f, 1e-4);
    EXPECT_NEAR(input.PointerPosition().y, 1.0f, 1e-4);
}

TEST_F(SdlPointerFixture, OnlyTheLeftButtonAndRealMouseEventsCount) {
    EXPECT_FALSE(source.Feed(MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT)));
    // A touch arrives both as a finger event and as an imitation mouse event. Accepting the
    // imitation as well would count the same touch twice.
    EXPECT_FALSE(source.Feed(MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)));
    EXPECT_FALSE(source.Feed(Motion(10, 10, SDL_TOUCH_MOUSEID)));
    rt.Step();
    EXPECT_FALSE(input.PointerHeld());
    EXPECT_EQ(input.PointerPosition(), Vec2(0, 0));
}

TEST_F(SdlPointerFixture, FirstFingerIsThePointerUntilItLifts) {
    source.Feed(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f));
    // Finger 7 holds the pointer, so the press, moves and release of finger 8 are all refused
    // until 7 lifts.
    EXPECT_FALSE(source.Feed(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f)));
    EXPECT_FALSE(source.Feed(Finger(SDL_FINGERMOTION, 8, 0.8f, 0.8f)));
    rt.Step();
    EXPECT_TRUE(input.PointerDown());
    // Fractions scale by the pixel size without the mouse's half-point shift: 0.25 * 800 = 200,
    // and y is (1 - 0.25) * 600 = 450.
    EXPECT_NEAR(input.PointerPosition().x, 200.0f, 1e-3);
    EXPECT_NEAR(input.PointerPosition().y, 450.0f, 1e-3);

    source.Feed(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f));
    EXPECT_FALSE(source.Feed(Finger(SDL_FINGERUP, 8, 0.8f, 0.8f)));
    rt.Step();
    EXPECT_TRUE(input.PointerHeld());
    EXPECT_NEAR(input.PointerPosition().x, 400.0f, 1e-3);

    source.Feed(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
    rt.Step();
    EXPECT_TRUE(input.PointerUp());

    // With the first finger gone, the next finger down becomes the pointer.
    EXPECT_TRUE(source.Feed(Finger(SDL_FINGERDOWN, 9, 0.0f, 1.0f)));
    rt.Step();
    EXPECT_TRUE(input.PointerDown());
    EXPECT_NEAR(input.PointerPosition().y, 0.0f, 1e-3);
}

TEST_F(SdlPointerFixture, EscapeAndMAreKeyPressesForOneFrameAndAutoRepeatIsNotANewOne) {
    auto key = [](SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        return e;
    };
    EXPECT_TRUE(source.Feed(key(SDLK_ESCAPE)));
    EXPECT_FALSE(source.Feed(key(SDLK_q)));  // not a key the game listens to
    rt.Step();
    EXPECT_TRUE(input.GetKeyDown(Key::Escape));
    EXPECT_FALSE(input.GetKeyDown(Key::M));

    EXPECT_TRUE(source.Feed(key(SDLK_ESCAPE, 1)));  // held down: the window repeats it
    EXPECT_TRUE(source.Feed(key(SDLK_m)));
    rt.Step();
    EXPECT_FALSE(input.GetKeyDown(Key::Escape));
    EXPECT_TRUE(input.GetKeyDown(Key::M));

    rt.Step();
    EXPECT_FALSE(input.GetKeyDown(Key::M));
}
