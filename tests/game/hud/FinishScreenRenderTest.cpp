// The finish screens as drawn: over the world and over another canvas of the scene, with the
// title centred and the back button below it. Each image is also written to the build folder
// (hud-<screen>-screen.png) for a look.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "game/core/GameEvents.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/UiFonts.h"
#include "platform/ui/UiSystem.h"
#include "tests/game/hud/HudKit.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

struct Ink {
    int count = 0;
    // The bounds start inverted so that the first matching pixel sets all four. With no match
    // CentreX gives (1280 - 1) / 2 = 639, which looks perfectly centred, so check count before
    // trusting the box.
    int left = WIDTH, top = HEIGHT, right = -1, bottom = -1;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

// Compares the three colour channels separately and ignores the top byte. The tolerance absorbs
// blending yet keeps the two titles apart: their greens, 0xCF and 0x6B, differ by 100.
bool Near(uint32_t pixel, uint32_t rgb, int tolerance = 30) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

class FinishScreenRender : public ::testing::Test {
protected:
    // Declaration order matters: the scope and the renderer are initialised from the runtime, and
    // the scope is left before the runtime is destroyed.
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    SoftwareRenderer* screen = CreateSoftwareRenderer(*rt, WIDTH, HEIGHT);

    void SetUp() override {
        ASSERT_NE(screen, nullptr);
        // Without a font no title could be drawn, so the test is skipped rather than failed.
        if (!rt->Static<UiSystem>().Fonts().HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
        rt.Log().SetConsole(false);
        rt.Log().SetCapture(true);
        // The scene below names its components by type string, so the types have to be registered
        // before it is loaded.
        auto registry = std::make_shared<ComponentRegistry>();
        HudKit::AddHudTypes(*registry);
        ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry));
        // A white world and a magenta overlay on a canvas of its own, both under the HUD.
        rt->Static<Assets>().AddTextAsset("scenes/HudRender", R"({"objects": [
            {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
            {"name": "Floor", "components": [{"type": "SpriteRenderer",
                "fields": {"shape": "box", "size": [100, 100], "color": [1, 1, 1, 1]}}]},
            {"name": "Overlay Canvas", "layer": "UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
             "children": [{"name": "Overlay", "layer": "UI", "components": [
                {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                {"type": "Panel", "fields": {"color": [1, 0, 1, 1]}}]}]},
            {"template": "templates/Hud/HudCanvas"}]})");
        rt->Static<RoomClient>().SetOfflineMode(true);
        ASSERT_TRUE(rt->LoadSceneNow("HudRender"));
        // Draws a first frame, so there are pixels to read before the match ends.
        rt.Step();
    }

    // Scans the whole frame and returns one box around every match. A single stray pixel of a
    // similar colour would stretch it, so the colour searched for must be distinctive in the
    // picture.
    Ink Find(uint32_t rgb) const {
        Ink ink;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                if (!Near(screen->PixelAt(x, y), rgb)) continue;
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }
    // Whether a pixel is dimmed: every channel below half.
    bool Dimmed(int x, int y) const {
        // All three channels have to be dark: the magenta overlay has zero green, yet its full red
        // and blue keep it from counting as dimmed.
        uint32_t p = screen->PixelAt(x, y);
        return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
    }
};

TEST_F(FinishScreenRender, EachScreenCoversTheSceneWithItsTitleCentredAndTheBackButtonBelow) {
    struct Case {
        const char* screen;
        bool ownFigureWins;
        uint32_t titleColour;
    };
    const uint32_t BUTTON = 0x3A7BD5;
    for (Case c : {Case{"win", true, 0xFFCF4A}, Case{"lose", false, 0xFF6B5E}}) {
        SCOPED_TRACE(c.screen);
        // The win screen from the first pass is still up, so the scene is loaded afresh to start
        // with a hidden HUD.
        if (std::string(c.screen) == "lose") {
            ASSERT_TRUE(rt->LoadSceneNow("HudRender"));
            rt.Step();
        }
        EXPECT_FALSE(Dimmed(10, 10)) << "the overlay shows before the end";
        // Left null in the second case: a match that this participant's figure did not win brings
        // up the lose screen.
        Game::Scripts::Player* winner = nullptr;
        if (c.ownFigureWins) {
            GameObject& figure = rt->CreateGameObject("Winner");
            figure.AddComponent<NetworkView>();
            winner = &figure.AddComponent<Game::Scripts::Player>();  // offline: owned here
        }
        QEventManager::EventManager::Instance().Raise(GameEnded(winner));
        // Long enough for both the backdrop and the content to appear; a shorter wait could catch
        // the screen half shown.
        rt.StepSeconds(2.3f);
        // Saved before the pixel checks, so the picture is there to look at when one of them
        // fails.
        ASSERT_TRUE(screen->SavePng(std::string(KNOCKOFF_BINARY_DIR) + "/hud-" + c.screen + "-screen.png"));

        // Two opposite corners and a point near the top edge, all clear of the title and the
        // button.
        for (auto [x, y] : {std::pair{10, 10}, std::pair{WIDTH - 10, HEIGHT - 10}, std::pair{WIDTH / 2, 60}})
            EXPECT_TRUE(Dimmed(x, y)) << "the backdrop lies over the world and the other canvas at " << x << "," << y;
        Ink title = Find(c.titleColour);
        // Stops here when too little is found, because the box of an empty result would pass the
        // centring check.
        ASSERT_GT(title.count, 500) << "the title is drawn";
        EXPECT_NEAR(title.CentreX(), WIDTH / 2, 12);
        EXPECT_GT(title.right - title.left, 300) << "the title is large";
        EXPECT_LT(title.bottom, HEIGHT / 2) << "the title sits above the centre";
        // Together with the check above, this keeps the title between rows 180 and 360.
        EXPECT_GT(title.top, HEIGHT / 4);
        Ink button = Find(BUTTON);
        ASSERT_GT(button.count, 5000) << "the back button is drawn";
        EXPECT_NEAR(button.CentreX(), WIDTH / 2, 4);
        // Rows count downwards, so a larger top means lower on the screen; the gap of 60 leaves
        // room for the subtitle.
        EXPECT_GT(button.top, title.bottom + 60) << "below the title and the subtitle";
        EXPECT_LT(button.bottom, HEIGHT - 40);
    }
}

}  // namespace
