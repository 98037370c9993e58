#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apps/knockoff/HeadlessBot.h"
#include "apps/knockoff/NetSetup.h"
#include "game/GameTypes.h"
#include "game/core/GameEvents.h"
#include "game/hud/UIManager.h"
#include "game/match/Ball.h"
#include "game/match/PlayerPossession.h"
#include "game/player/LimbController.h"
#include "game/player/PlayerController.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/RoomClient.h"
#include "platform/ui/Button.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;
using Game::Scripts::Ball;
using Game::Scripts::Player;
using Game::Scripts::PlayerPossession;
using QEventManager::EventManager;

namespace {

// The --scene Sandbox --bot hazard run, in process and in simulated time.
struct SandboxRun : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    int deaths = 0;
    std::vector<const Player*> winners;  // one per game-ended event
    std::vector<int> milestones;         // each one reached, in order

    void OnDeath(const PlayerDeath&) { ++deaths; }
    void OnGameEnded(const GameEnded& e) { winners.push_back(e.player); }
    void OnMilestone(PlayerPossession& record) { milestones.push_back(record.ReachedMilestone()); }

    // Steps (in real time, for the room server's answers) until the menu is loaded at a room
    // server, at most 20 s; whether the client is then online.
    bool StepUntilOnlineMenu() {
        RoomClient& client = rt->Static<RoomClient>();
        auto online = [&] { return !client.IsOfflineMode() && client.GetState() == RoomClient::State::ConnectedToMaster; };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && !(rt->ActiveScene().name == "Menu" && online())) {
            rt.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return online();
    }

    bool Start(const std::string& bot, const std::string& scene = "Sandbox") {
        if (!rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry())) return false;
        GameOptions options;
        options.scene = scene;
        options.bot = bot;
        options.port = 0;  // the room server of the way back online: any free port
        if (!NetSetup::Configure(*rt, options)) return false;
        Game::PrepareOfflineScene(*rt);
        if (!rt->LoadSceneNow(scene)) return false;
        EventManager::Instance().AddListener(EventManager::Delegate<&SandboxRun::OnDeath>(this));
        EventManager::Instance().AddListener(EventManager::Delegate<&SandboxRun::OnGameEnded>(this));
        return Game::StartBot(*rt, bot);
    }
    Player* Figure() { return rt->FindObjectOfType<Player>(); }
    // The scene's ball once it exists (the host creates it on the first frame), with its
    // milestones recorded from then on.
    Ball* WatchBall() {
        if (!rt.StepUntil([&] { return rt->FindObjectOfType<Ball>() != nullptr; }, 5)) return nullptr;
        Ball* ball = rt->FindObjectOfType<Ball>();
        ball->OnPlayerReachedMilestone.Add<&SandboxRun::OnMilestone>(this);
        return ball;
    }
};

}  // namespace

TEST_F(SandboxRun, TheHazardBotKnocksLimbsOffUntilTheFigureDiesWithinAMinute) {
    ASSERT_TRUE(Start("hazard"));
    ASSERT_TRUE(rt.StepUntil([&] { return Figure() != nullptr; }, 5)) << "the figure is created at the SpawnPoint";
    Player* figure = Figure();
    EXPECT_TRUE(figure->IsMine());
    EXPECT_TRUE(Testing::Found(figure->Controller(), "the figure's controller").IsEnabled());
    EXPECT_GT(figure->InvulnerabilityTime(), 0) << "set up with the match settings";
    auto& limbController = Testing::Found(figure->Limbs(), "the figure's limb controller");
    int limbs = int(limbController.Limbs().size());
    float deadAt = -1;
    for (int frame = 0; frame < 60 * 60 && deadAt < 0; ++frame) {
        rt.Step(1);
        if (figure->IsDead()) deadAt = rt->Time().time;
    }
    EXPECT_GT(deadAt, 0) << "dead within a minute; limbs left: " << limbController.Limbs().size() << " of " << limbs;
    EXPECT_EQ(deaths, 1);
}

TEST_F(SandboxRun, TheIdleBotTouchesNothing) {
    ASSERT_TRUE(Start("idle"));
    rt.StepSeconds(10);
    Player* figure = Figure();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(Testing::Found(figure->Limbs(), "the figure's limb controller").Limbs().size(), 12u);
    EXPECT_FALSE(Testing::Found(figure->Controller(), "the figure's controller").IsGrabbing());
}

TEST_F(SandboxRun, AnUnknownBotIsRefused) {
    EXPECT_FALSE(Start("wizard"));
    EXPECT_TRUE(rt.LogContains("unknown bot 'wizard' (known: auto, ball, fighting, royale, practice, hazard, newbie, idle)"))
        << rt.CapturedLog();
}

// A match scene played by itself: its manager spawns the one figure, the lone figure's death
// ends the royale, and the HUD's back button then leaves the offline room and goes online, to
// the menu of a normal start.
TEST_F(SandboxRun, TheBackButtonOfASceneRunLeadsOnlineToTheMenu) {
    ASSERT_TRUE(Start("hazard", "BattleRoyale"));
    GameObject* back = nullptr;
    for (int frame = 0; frame < 60 * 90 && !back; ++frame) {
        rt.Step(1);
        Transform* button = UIManager::Instance() ? UIManager::Instance()->GetTransform().Find("Back Button") : nullptr;
        if (button && button->GetGameObject().IsActiveInHierarchy()) back = &button->GetGameObject();
    }
    ASSERT_NE(back, nullptr) << "the match ended within 90 s and showed the back button";
    EXPECT_EQ(rt->FindObjectsOfType<Player>().size(), 1u) << "the match manager's figure only";
    EXPECT_EQ(deaths, 1);

    ASSERT_TRUE(back->GetComponent<Button>()->Click());
    RoomClient& client = rt->Static<RoomClient>();
    bool online = StepUntilOnlineMenu();
    EXPECT_EQ(rt->ActiveScene().name, "Menu");
    EXPECT_TRUE(online) << "at a room server, where the menu's modes can be chosen";
    EXPECT_FALSE(client.InRoom());
    EXPECT_FALSE(rt.LogContains("cannot return to the menu"));
}

// Practice never ends by itself, so its scene carries a leave button from the first frame.
TEST_F(SandboxRun, PracticesLeaveButtonLeadsToTheMenuWithoutAMatchEnd) {
    ASSERT_TRUE(Start("idle", "Practice"));
    rt.Step(2);
    GameObject* leave = rt->FindGameObject("Leave Button");
    ASSERT_NE(leave, nullptr);
    ASSERT_TRUE(leave->GetComponent<Button>()->Click());
    bool online = StepUntilOnlineMenu();
    EXPECT_EQ(rt->ActiveScene().name, "Menu");
    EXPECT_TRUE(online);
    EXPECT_FALSE(rt.LogContains("has no receiver"));
}

// The ball match played by itself: the bot takes the ball after the countdown and holds it,
// milestone after milestone, until its figure wins.
TEST_F(SandboxRun, TheBallBotHoldsTheBallOfThePvpSceneToItsWin) {
    ASSERT_TRUE(Start("ball", "Pvp"));
    Ball* ball = WatchBall();
    ASSERT_NE(ball, nullptr) << "the host creates the ball";
    Player* figure = Figure();
    ASSERT_NE(figure, nullptr);
    bool held = false;
    for (int frame = 0; frame < 60 * 60 && winners.empty(); ++frame) {
        rt.Step(1);
        held = held || ball->CurrentPlayer() == figure;
    }
    EXPECT_TRUE(held) << "the bot's figure touched the ball";
    ASSERT_FALSE(winners.empty()) << "the match ended within a minute";
    EXPECT_EQ(winners.front(), figure);
    EXPECT_EQ(milestones, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(rt->FindObjectsOfType<Player>().size(), 1u);
    EXPECT_EQ(deaths, 0) << "nothing in the ball match knocks limbs off";
}

// Practice has a ball to knock around, under practice rules: touches keep no possession, no
// bar, no milestone, no end, and nothing complains that the ball match is missing.
TEST_F(SandboxRun, PracticesBallIsThereToPlayWithAndEndsNothing) {
    ASSERT_TRUE(Start("ball", "Practice"));
    Ball* ball = WatchBall();
    ASSERT_NE(ball, nullptr) << "the practice scene has a ball";
    Player* figure = Figure();
    ASSERT_NE(figure, nullptr);
    Vec3 start = ball->GetTransform().GetPosition();
    bool touched = false, moved = false, records = false;
    for (int frame = 0; frame < 40 * 60; ++frame) {
        rt.Step(1);
        touched = touched || ball->CurrentPlayer() == figure;
        moved = moved || (ball->GetTransform().GetPosition() - start).Length() > 1;
        records = records || !ball->PlayerToPossession().empty();
    }
    EXPECT_TRUE(touched) << "the bot reached the ball";
    EXPECT_TRUE(moved) << "and knocked it around";
    EXPECT_FALSE(records);
    EXPECT_TRUE(milestones.empty());
    EXPECT_TRUE(winners.empty());
    EXPECT_TRUE(UIManager::Instance()->playerToPossessionUI.empty());
    EXPECT_EQ(rt.Log().Count(LogLevel::Error), 0);
}
