// The start of the shipped ball match, played alone offline with a second figure beside the
// own one: the countdown closes on "Catch the ball!", and a line saying what to do comes up as
// the match starts, stays a few seconds of game time and goes. It sits under the two bars,
// clear of them and of the top left corner that the Leave button takes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/hud/MatchStartHint.h"
#include "game/hud/PlayerPossessionUI.h"
#include "game/hud/UIManager.h"
#include "game/match/BallGameManager.h"
#include "game/match/MatchStarter.h"
#include "platform/assets/Assets.h"
#include "platform/net/RoomClient.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/support/Harness.h"
#include "tests/support/Require.h"

using namespace Engine;
using Game::Scripts::Managers::BallGameManager;
using Testing::Require;

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr float SCREEN_HEIGHT = 720;
constexpr Vec2 LEAVE_CORNER = {200, 80};  // px at 1280 x 720

struct ScreenRect {
    float left, bottom, right, top;
    bool Overlaps(const ScreenRect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};
ScreenRect RectOf(GameObject& object) {
    auto c = Require(object.GetComponent<RectTransform>(), "a rect").GetWorldCorners();
    return {c[0].x, c[0].y, c[2].x, c[2].y};
}

TEST(MatchStartHint, TheBallMatchSaysWhatToDoFromTheCountdownsEndForAFewSeconds) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    rt.Log().SetConsole(false);
    ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()));
    ASSERT_TRUE(Testing::EnterOfflineRoom(rt));
    ASSERT_TRUE(rt->LoadSceneNow("Pvp"));
    rt.Step();
    rt->Static<RoomClient>().Instantiate("Player", {4, 0, 0}, Quat::Identity(), 0);

    MatchStarter& countdown = Require(rt->FindObjectOfType<MatchStarter>(), "the countdown");
    Text& count = Require(countdown.textComponent.Get(), "the countdown's text");
    MatchStartHint& hint = Require(rt->FindObjectOfType<MatchStartHint>(), "the start line");
    GameObject& line = hint.GetGameObject();
    BallGameManager& manager = Require(BallGameManager::Instance(), "the ball match");

    std::string closing;
    for (int i = 0; i < 60 * 20 && !manager.IsRunning(); ++i) {
        EXPECT_EQ(GroupStateOf(line).alpha, 0) << "hidden during the countdown, at " << rt->Time().time;
        closing = count.GetText();
        rt.Step(1, FRAME);
    }
    ASSERT_TRUE(manager.IsRunning());
    EXPECT_EQ(closing, "Catch the ball!") << "the countdown's closing line";
    const float start = rt->Time().time;
    rt.Step(1, FRAME);
    ASSERT_TRUE(line.IsActiveInHierarchy());
    EXPECT_EQ(GroupStateOf(line).alpha, 1) << "shown as the match starts";

    bool tells = false;
    for (Text* text : line.GetComponentsInChildren<Text>())
        tells = tells || text->GetText().find("Catch the ball") != std::string::npos;
    EXPECT_TRUE(tells) << "the line says what to do";

    // Under the bars, overlapping none, and clear of the Leave corner.
    Canvas::ForceUpdateCanvases(*rt);
    UIManager& hud = Require(UIManager::Instance(), "the HUD");
    ASSERT_EQ(hud.playerToPossessionUI.size(), 2u);
    GameObject& panel = Require(line.GetTransform().Find("Panel"), "the line's panel").GetGameObject();
    ScreenRect shown = RectOf(panel);
    for (auto& [player, bar] : hud.playerToPossessionUI) {
        for (RectTransform* part : Require(bar.Get(), "a bar").GetGameObject().GetComponentsInChildren<RectTransform>()) {
            ScreenRect drawn = RectOf(part->GetGameObject());
            EXPECT_FALSE(shown.Overlaps(drawn)) << part->GetGameObject().Name();
            EXPECT_GE(drawn.bottom, shown.top) << "the bars above the line";
        }
    }
    EXPECT_TRUE(shown.left >= LEAVE_CORNER.x || shown.top <= SCREEN_HEIGHT - LEAVE_CORNER.y);

    // Stays a few seconds of game time, then fades away.
    float fading = -1;
    for (int i = 0; i < 60 * 30 && line.IsActiveInHierarchy(); ++i) {
        if (fading < 0 && GroupStateOf(line).alpha < 1) fading = rt->Time().time;
        rt.Step(1, FRAME);
    }
    EXPECT_FALSE(line.IsActiveInHierarchy()) << "gone in the end";
    EXPECT_GE(hint.seconds, 3.0f) << "long enough to read";
    EXPECT_NEAR(fading - start, hint.seconds, 2 * FRAME);
    EXPECT_NEAR(rt->Time().time - start, hint.seconds + hint.fadeDuration, 3 * FRAME);
}

}  // namespace
