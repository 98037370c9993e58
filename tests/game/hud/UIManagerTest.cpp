// The HUD of one offline participant: finish screens and their stages, the back button, the
// ball mode's indicators. The scene holds the content's HUD canvas template.

#include <gtest/gtest.h>

#include "game/core/GameEvents.h"
#include "game/hud/PlayerIndicatorUI.h"
#include "game/hud/PlayerPossessionUI.h"
#include "game/lobby/ScenesManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/tween/TweenRunner.h"
#include "tests/game/hud/HudKit.h"
#include "tests/support/Harness.h"

using namespace Engine;
using Game::Scripts::Player;
using QEventManager::EventManager;
using Testing::Require;

namespace {

// Length of the frames StepUntil runs. A wait can overshoot its mark by up to one such frame,
// about 0.017 s.
constexpr float FRAME = 1.0f / 60.0f;

struct SceneOptions {
    bool ballMode = false;
};

// Fixture for the HUD tests. SetUp registers two small match scenes that share the HUD canvas
// template, Load brings one of them up, and the tests add figures and raise the end of the match
// through the event manager.
class HudScene : public ::testing::Test {
protected:
    // The order of these members matters: the scope and the HUD helper are built from the runtime,
    // so it must be constructed before them and destroyed after them.
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    HudKit::Hud hud{*rt};

    void SetUp() override {
        auto registry = HudKit::PrepareHudRuntime(rt);
        // The registry has to exist first, since the asset store is configured with it.
        ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry));
        rt->Static<Assets>().AddTextAsset("scenes/Menu", R"({"objects": [{"name": "Menu"}]})");
        // The scene loader as the boot scene holds it (its menu scene is the one above).
        rt->Static<Assets>().AddTextAsset("scenes/HudMatch", R"({"objects": [
            {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
            {"name": "Scenes", "components": [{"type": "ScenesManager", "fields": {"MainMenu": "Menu"}}]},
            {"template": "templates/Hud/HudCanvas"}]})");
        // Differs from HudMatch in holding a BallGameManager and no ScenesManager. The ball
        // manager is what makes the HUD create indicators and possession bars.
        rt->Static<Assets>().AddTextAsset("scenes/BallMatch", R"({"objects": [
            {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
            {"name": "Ball Game", "components": [{"type": "BallGameManager"}]},
            {"template": "templates/Hud/HudCanvas"}]})");
        rt->Static<RoomClient>().SetOfflineMode(true);
    }

    // The step after loading gives the scene's objects a frame before a test looks at them. A
    // failed ASSERT in here returns from Load only, so the calling test runs on.
    void Load(const std::string& scene) {
        ASSERT_TRUE(rt->LoadSceneNow(scene));
        rt.Step();
    }

    // A figure assembled in code, with a network view (owned here: the client is offline).
    Player& Figure(const std::string& name) {
        // The batch covers the figure until it is returned, so the parts are created and Assemble
        // has run before the batch closes.
        Runtime::CreationBatch batch(*rt);
        GameObject& root = rt->CreateGameObject(name);
        root.AddComponent<NetworkView>();
        GameObject& torso = rt->CreateGameObject("Torso", &root.GetTransform());
        Player& player = root.AddComponent<Player>();
        player.Assemble(&torso.GetTransform(), nullptr, nullptr);
        return player;
    }

    // A null winner stands for a match that nobody here won. The tests read the screens straight
    // after this call, so the event has to take effect without a further frame.
    void EndMatch(Player* winner) { EventManager::Instance().Raise(GameEnded(winner)); }

    // Steps until the game clock reads `seconds` after `start`.
    void StepUntil(float start, float seconds) {
        while (rt->Time().time < start + seconds - 1e-4f) rt.Step(1, FRAME);
    }
};

TEST_F(HudScene, TheBackButtonIsHiddenUntilTheMatchEnds) {
    Load("HudMatch");
    EXPECT_FALSE(hud.Shown("Back Button"));
    EXPECT_FALSE(hud.BackButton().Click()) << "a hidden button takes no clicks";
    EXPECT_EQ(rt->ActiveScene().name, "HudMatch");
    // The figure is made and named winner with no frame in between, so the button's appearance
    // does not depend on the figure having been stepped.
    EndMatch(&Figure("Winner"));
    EXPECT_TRUE(hud.Shown("Back Button"));
}

TEST_F(HudScene, TheOwnFigureWinningShowsTheWinScreenAndNoWinnerTheLoseScreen) {
    struct Case {
        const char* winner;
        const char* screens;
    };
    // Offline the participant owns every view, so its figure is the winner's.
    for (Case c : {Case{"own figure", "win"}, Case{"none", "lose"}}) {
        SCOPED_TRACE(c.winner);
        // Both cases share one runtime. Loading the scene again must bring back a HUD with no
        // finish screen showing, which is checked before each end.
        Load("HudMatch");
        Player* winner = std::string(c.winner) == "none" ? nullptr : &Figure("Winner");
        rt.Step();
        EXPECT_EQ(hud.Screens(), "none");
        EndMatch(winner);
        EXPECT_EQ(hud.Screens(), c.screens);
    }
}

TEST_F(HudScene, TheFinishScreenShowsItsBackgroundAfterATenthAndTheRestAfterTwoSeconds) {
    Load("HudMatch");
    Player& winner = Figure("Winner");
    rt.Step();
    float start = rt->Time().time;
    EndMatch(&winner);
    struct Checkpoint {
        float at;  // s after the end
        const char* screens;
    };
    // The times bracket the two changes. In 1/60 s frames, 0.08 is reached after 5 frames (0.083
    // s) and 0.12 after 8 (0.133 s), either side of 0.1. In the same way 2.08 and 2.12 become
    // 2.083 and 2.133, so the content is due 2 s after the background, at about 2.1 s.
    const Checkpoint checkpoints[] = {
        {0.0f, "win"}, {0.08f, "win"}, {0.12f, "win+background"}, {1.0f, "win+background"},
        {2.08f, "win+background"}, {2.12f, "win+background+content"}, {4.0f, "win+background+content"},
    };
    // The repeated end is sent once, at the 1.0 s checkpoint, when the background is up and the
    // content is still to come. A restart that hid the background or delayed the content would
    // show at this or a later checkpoint.
    bool endedAgain = false;
    for (const Checkpoint& c : checkpoints) {
        StepUntil(start, c.at);
        EXPECT_EQ(hud.Screens(), c.screens) << "at " << c.at << " s";
        if (c.at >= 1.0f && !endedAgain) {
            // The host hears the end twice; the second staged sequence changes nothing seen.
            EndMatch(&winner);
            endedAgain = true;
            EXPECT_EQ(hud.Screens(), c.screens);
        }
    }
    EXPECT_EQ(rt.Log().Count(LogLevel::Error) + rt.Log().Count(LogLevel::Exception), 0) << "a repeated end is harmless";
}

TEST_F(HudScene, TheHiddenScreenStartsNoSequenceAndADestroyedScreenKillsItsOwn) {
    Load("HudMatch");
    Player& winner = Figure("Winner");
    rt.Step();
    TweenRunner& tweens = rt->Static<TweenRunner>();
    // The counts below are totals for the whole runtime, so they mean something only if no other
    // tween is running beforehand.
    ASSERT_EQ(tweens.ActiveCount(), 0);
    EndMatch(&winner);
    EXPECT_EQ(tweens.ActiveCount(), 1) << "only the win screen's sequence runs";
    auto* win = hud.Part("Win Screen").GetComponent<Game::Scripts::UIFinishScreen>();
    auto* lose = hud.Part("Lose Screen").GetComponent<Game::Scripts::UIFinishScreen>();
    // A screen's sequence is registered under the address of its component, which lets the test
    // tell the two screens apart.
    EXPECT_TRUE(tweens.IsTweening(TweenId(win)));
    EXPECT_FALSE(tweens.IsTweening(TweenId(lose)));

    rt.Step(10);
    rt->Destroy(hud.Part("Win Screen"));
    // The destruction gets one frame to take effect before the tweens are counted.
    rt.Step();
    EXPECT_EQ(tweens.ActiveCount(), 0) << "the destroyed screen's sequence is gone";
}

TEST_F(HudScene, TheBackButtonReturnsToTheMenuWhenNoRoomTakesItThere) {
    struct Case {
        const char* situation;
        bool inRoom;  // the offline room of a scene played by itself; no network manager either way
    };
    for (Case c : {Case{"no room", false}, Case{"offline room", true}}) {
        SCOPED_TRACE(c.situation);
        RoomClient& client = rt->Static<RoomClient>();
        // The second case reuses the runtime the first one left in the menu. The room is created
        // before the match scene loads, so the button is clicked while the client is in a room.
        if (c.inRoom && !client.InRoom()) {
            rt.Step();  // connected (offline)
            RoomOptions options;
            options.MaxPlayers = 1;
            ASSERT_TRUE(client.CreateRoom("offline", options));
            rt.Step();
            ASSERT_TRUE(client.InRoom());
        }
        Load("HudMatch");
        EndMatch(&Figure("Winner"));
        ASSERT_TRUE(hud.BackButton().Click());
        // The return to the menu may take several frames. The limit of 120 makes a button that
        // does nothing fail the test instead of hanging it.
        for (int frame = 0; frame < 120 && rt->ActiveScene().name != "Menu"; ++frame) rt.Step();
        EXPECT_EQ(rt->ActiveScene().name, "Menu");
        // Returning to the menu must also leave the offline room; in the first case there was none
        // to leave.
        EXPECT_FALSE(client.InRoom());
    }
}

TEST_F(HudScene, OnlyABallModeSceneGivesEverySpawnedFigureATintedBarAndIndicator) {
    struct Case {
        const char* scene;
        size_t indicators;
    };
    for (Case c : {Case{"HudMatch", 0}, Case{"BallMatch", 2}}) {
        SCOPED_TRACE(c.scene);
        Load(c.scene);
        Player& a = Figure("A");
        Player& b = Figure("B");
        rt.Step();  // the figures' first frame announces them
        UIManager& manager = Require(UIManager::Instance(), "the HUD manager");
        // This has to be an ASSERT, because the loop below indexes the list up to the expected
        // count.
        ASSERT_EQ(manager.playerIndicators.size(), c.indicators);
        auto indicators = rt->FindObjectsOfType<PlayerIndicatorUI>();
        // Counting the objects in the scene as well as the manager's list catches indicators made
        // without being recorded, and any left over from the scene loaded before.
        EXPECT_EQ(indicators.size(), c.indicators);
        EXPECT_EQ(manager.playerToPossessionUI.size(), c.indicators) << "one bar per figure too";
        EXPECT_EQ(rt->FindObjectsOfType<PlayerPossessionUI>().size(), c.indicators);
        if (c.indicators == 0) continue;

        Player* figures[] = {&a, &b};
        Transform& container = hud.Part("Player Indicators").GetTransform();
        auto limits = hud.Part("Indicator Limits").GetComponent<RectTransform>()->GetWorldCorners();
        for (size_t i = 0; i < c.indicators; ++i) {
            PlayerIndicatorUI& indicator = Require(manager.playerIndicators[i].Get(), "an indicator");
            EXPECT_EQ(indicator.GetTransform().GetParent(), &container);
            // Indicators are listed in the order the figures were created, so entry i belongs to
            // figure i. The bars need no such order, being looked up by figure.
            EXPECT_EQ(indicator.target.Get(), figures[i]->CameraTarget());
            // World corners start at the bottom left and go round, so corner 0 is the lower bound
            // and corner 2, diagonally opposite, the upper one.
            EXPECT_EQ(indicator.bottomLeft, limits[0]);
            EXPECT_EQ(indicator.upperRight, limits[2]);
            EXPECT_EQ(Require(indicator.visualImage.Get(), "the tinted part").GetColor(), PlayerColor(*figures[i]));
            PlayerPossessionUI& bar = Require(manager.PossessionUIOf(figures[i]), "a bar");
            EXPECT_EQ(bar.GetTransform().GetParent(), &hud.Part("Possession Bars").GetTransform());
            EXPECT_EQ(Require(bar.fill.Get(), "the bar's fill").GetColor(), PlayerColor(*figures[i]));
        }
    }
}

TEST_F(HudScene, AnIndicatorTintsItsVisualOnly) {
    Load("HudMatch");
    Transform& container = hud.Part("Player Indicators").GetTransform();
    // HudMatch makes no indicators of its own, so the template is instantiated by hand into the
    // HUD's container.
    auto* indicator =
        rt->Static<Assets>().InstantiateAs<PlayerIndicatorUI>(TemplateRef{"templates/Hud/PlayerIndicator"}, &container);
    ASSERT_NE(indicator, nullptr);
    Image& visual = Require(indicator->visualImage.Get(), "the indicator's visual image");
    Text& label = Require(indicator->distanceText.Get(), "the distance label");
    // Taken before any tint is applied, so each pass compares the label with its untouched colour.
    Color labelColour = label.GetColor();
    for (Color colour : {Color{0.9f, 0.2f, 0.1f, 1}, Color{0.1f, 0.4f, 0.95f, 1}, Color::White()}) {
        indicator->SetColor(colour);
        EXPECT_EQ(visual.GetColor(), colour);
        EXPECT_EQ(label.GetColor(), labelColour);
    }
    // The loop leaves the image white. Painting it black first means a match afterwards has to
    // come from SetPlayer and not from the last tint.
    visual.SetColor(Color::Black());
    Player& figure = Figure("Figure");
    indicator->SetPlayer(figure);
    EXPECT_EQ(visual.GetColor(), PlayerColor(figure));
}

}  // namespace
