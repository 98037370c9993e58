// The texts of the match scenes at the two screen sizes the game is played on: the countdown's
// count, its closing line and the colour line under it, and the finish screens' titles, lie
// inside their band and the screen at every step, the count also at its punch's largest scale.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/core/GameEvents.h"
#include "game/match/MatchStarter.h"
#include "game/match/PvpManager.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

struct Screen {
    int width, height;
};

struct FitCase {
    const char* scene;
    Screen screen;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.scene << " at " << c.screen.width << "x" << c.screen.height; }

Rect WorldRect(RectTransform& rect) {
    auto c = rect.GetWorldCorners();  // lower left first, upper right third
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

class SceneTextsFit : public ::testing::TestWithParam<FitCase> {
protected:
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    SoftwareRenderer* screen = CreateSoftwareRenderer(*rt, GetParam().screen.width, GetParam().screen.height);

    void SetUp() override {
        ASSERT_NE(screen, nullptr);
        if (!rt->Static<UiSystem>().Fonts().HasFont()) GTEST_SKIP() << "DejaVu Sans is not installed";
        rt.Log().SetConsole(false);
        rt.Log().SetCapture(true);
        ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()));
        ASSERT_TRUE(Testing::EnterOfflineRoom(rt));
        ASSERT_TRUE(rt->LoadSceneNow(GetParam().scene)) << rt.CapturedLog();
    }

    // The text's ink lies inside `band` and the screen. A punch passes through scale 0, where
    // there is no ink to see, so ink is required only where `inked`.
    void ExpectInside(Text& text, const Rect& band, const std::string& when, bool inked = false) {
        if (text.GetText().empty() || !text.GetGameObject().IsActiveInHierarchy()) return;
        Rect drawn = text.GetDrawnRect();
        if (inked) {
            ASSERT_GT(drawn.width, 0) << when;
        }
        if (drawn.width <= 0) return;
        const float w = float(GetParam().screen.width), h = float(GetParam().screen.height);
        std::string what = "\"" + text.GetText() + "\" " + when;
        EXPECT_GE(drawn.x, std::max(band.x, 0.0f) - 0.5f) << what << ": past the left edge";
        EXPECT_LE(drawn.x + drawn.width, std::min(band.x + band.width, w) + 0.5f) << what << ": past the right edge";
        EXPECT_GE(drawn.y, std::max(band.y, 0.0f) - 0.5f) << what << ": below the band";
        EXPECT_LE(drawn.y + drawn.height, std::min(band.y + band.height, h) + 0.5f) << what << ": above the band";
    }
};

TEST_P(SceneTextsFit, TheCountdownFitsItsBandAtEveryStepPunchIncluded) {
    Text& count = Testing::ComponentOf<Text>(Testing::ObjectNamed(*rt, "Count"));
    Text& colour = Testing::ComponentOf<Text>(Testing::ObjectNamed(*rt, "Colour"));
    RectTransform& band = Testing::ComponentOf<RectTransform>(Testing::ObjectNamed(*rt, "Shade"));
    auto* pvp = PvpManager::Instance();
    ASSERT_NE(pvp, nullptr);
    std::vector<std::string> shown;
    const Vec3 peak = Vec3{1, 1, 1} + MatchStarter::PUNCH_SCALE;
    for (int frame = 0; frame < 60 * 10 && !pvp->IsRunning(); ++frame) {
        rt.Step();
        Rect b = WorldRect(band);
        std::string when = "at " + std::to_string(rt->Time().time) + " s";
        ExpectInside(count, b, when);
        ExpectInside(colour, b, when);
        if (!count.GetText().empty() && (shown.empty() || shown.back() != count.GetText())) {
            shown.push_back(count.GetText());
            // The punch's largest scale, whether a frame falls on it or not.
            Transform& t = count.GetTransform();
            Vec3 scale = t.GetLocalScale();
            t.SetLocalScale(peak);
            ExpectInside(count, b, "at the punch's peak", true);
            t.SetLocalScale(scale);
        }
        if (HasFailure()) break;
    }
    EXPECT_TRUE(pvp->IsRunning()) << "the countdown ended";
    EXPECT_GE(shown.size(), 2u) << "the count and the closing line showed";
    EXPECT_EQ(colour.GetText(), "You are blue") << "offline, actor 1's colour";
    ExpectInside(colour, WorldRect(band), "at the end", true);
}

TEST_P(SceneTextsFit, TheFinishScreensFitTheirBand) {
    for (const char* screenName : {"Win Screen", "Lose Screen"}) {
        SCOPED_TRACE(screenName);
        GameObject& finish =
            Testing::Found(Testing::ObjectNamed(*rt, "HUD Canvas").GetTransform().Find(screenName), screenName).GetGameObject();
        finish.SetActive(true);
        for (Transform* part : finish.GetTransform().Children()) part->GetGameObject().SetActive(true);
        rt.Step();
        GameObject& content = Testing::Found(finish.GetTransform().Find("Content"), "the screen's content").GetGameObject();
        RectTransform& band = Testing::ComponentOf<RectTransform>(
            Testing::Found(content.GetTransform().Find("Band"), "the screen's band").GetGameObject());
        int texts = 0;
        for (Text* text : content.GetComponentsInChildren<Text>()) {
            ExpectInside(*text, WorldRect(band), text->GetGameObject().Name(), true);
            ++texts;
        }
        EXPECT_GE(texts, 2) << "a title and a subtitle";
        finish.SetActive(false);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothScreens, SceneTextsFit,
    ::testing::Values(FitCase{"BattleRoyale", {1280, 720}}, FitCase{"BattleRoyale", {800, 600}},
                      FitCase{"Fighting", {1280, 720}}, FitCase{"Fighting", {800, 600}}, FitCase{"Pvp", {1280, 720}},
                      FitCase{"Pvp", {800, 600}}, FitCase{"Practice", {1280, 720}}, FitCase{"Practice", {800, 600}}),
    [](const auto& info) {
        return std::string(info.param.scene) + std::to_string(info.param.screen.width) + "x" +
               std::to_string(info.param.screen.height);
    });

}  // namespace
