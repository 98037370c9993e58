// The ball driver in a small ball match against a figure that never moves: it touches the
// ball, holds it (the ball takes its colour) and wins the match on possession, whether it
// plays the host's figure or the other participant's; and while it holds the ball it stands
// between the ball and the other figure.

#include <gtest/gtest.h>

#include "game/core/GameEvents.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/match/PlayerPossession.h"
#include "modules/event_manager/EventManager.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Scripts::Ball;
using Game::Scripts::Managers::BallGameManager;
using QEventManager::EventManager;

namespace {

constexpr float MAXIMUM_POSSESSION = 10;
// Shielding: the cosine between the ways from the ball to the own figure and to the rival
// that still counts as the rival's side, and the share of the holding frames it must hold.
constexpr float SAME_SIDE = 0.5f;
constexpr float SHIELDED_SHARE = 0.6f;

// The first winner one participant announces.
struct EndWatch {
    Player* winner = nullptr;
    bool ended = false;
    void OnGameEnded(const GameEnded& e) {
        if (!ended) winner = e.player;
        ended = true;
    }
};

class BallDriver : public PairRun, public ::testing::WithParamInterface<int> {
protected:
    BallDriver() { files["scenes/BallArena"] = BallArena(MAXIMUM_POSSESSION); }
    ~BallDriver() override {
        for (size_t i = 0; i < watches.size() && i < participants.size(); ++i) {
            Runtime::Scope scope(P(int(i)).Rt());
            EventManager::Instance().RemoveListener(EventManager::Delegate<&EndWatch::OnGameEnded>(watches[i].get()));
        }
    }

    void Start(int driven) {
        ASSERT_NO_FATAL_FAILURE(Play("BallArena", "ball", driven));
        for (int i = 0; i < 2; ++i) {
            Runtime::Scope scope(P(i).Rt());
            watches.push_back(std::make_unique<EndWatch>());
            EventManager::Instance().AddListener(EventManager::Delegate<&EndWatch::OnGameEnded>(watches.back().get()));
        }
        ASSERT_TRUE(Until([&] { return BallOn(0) && BallOn(1); }, 5)) << "the host made the ball";
    }

    Ball* BallOn(int i) {
        Runtime::Scope scope(P(i).Rt());
        BallGameManager* manager = BallGameManager::Instance();
        return manager ? manager->GetBall() : nullptr;
    }

    std::vector<std::unique_ptr<EndWatch>> watches;
};

using BallShield = BallDriver;

TEST_P(BallDriver, HoldsTheBallAndWinsOnPossession) {
    int driven = GetParam(), idle = 1 - driven;
    ASSERT_NO_FATAL_FAILURE(Start(driven));
    // Possession is decided on the host.
    Ball* ball = BallOn(0);
    Player* bot = FigureOf(0, driven);
    ASSERT_TRUE(Until([&] { return ball->CurrentPlayer() == bot; }, 20)) << "the bot's figure touched the ball";
    EXPECT_NE(ball->RecordOf(bot), nullptr) << "a touch of the running match";

    ASSERT_TRUE(Until([&] { return watches[0]->ended && watches[1]->ended; }, 60))
        << "the match ended within a minute; the bot holds "
        << (ball->RecordOf(bot) ? ball->RecordOf(bot)->Possession() : 0.0f) << " s";
    EXPECT_EQ(watches[0]->winner, bot);
    EXPECT_EQ(watches[1]->winner, FigureOf(1, driven));
    EXPECT_EQ(LimbsOf(FigureOf(0, driven)), 12) << "no limb lost to the hazard";
    (void)idle;
}

// While it holds the ball it keeps to the other figure's side of the ball, so that figure
// would have to pass it to reach the ball.
TEST_F(BallShield, StandsBetweenTheBallAndTheOtherFigureWhileHolding) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    Ball* ball = BallOn(0);
    Player* bot = FigureOf(0, 0);
    Player* rival = FigureOf(0, 1);
    ASSERT_TRUE(Until([&] { return ball->CurrentPlayer() == bot; }, 20)) << "the bot's figure touched the ball";
    int holding = 0, between = 0;
    Until(
        [&] {
            if (ball->CurrentPlayer() != bot) return watches[0]->ended;
            Vec2 at = ball->GetTransform().GetPosition().XY();
            Vec2 toBot = MiddleOf(bot) - at, toRival = MiddleOf(rival) - at;
            ++holding;
            // On the rival's side of the ball and nearer to it than the rival.
            if (Vec2::Dot(toBot.Normalized(), toRival.Normalized()) > SAME_SIDE && toBot.Length() < toRival.Length())
                ++between;
            return watches[0]->ended;
        },
        60);
    ASSERT_GT(holding, 0);
    EXPECT_GE(float(between) / float(holding), SHIELDED_SHARE) << between << " of " << holding << " frames";
}

INSTANTIATE_TEST_SUITE_P(HostOrGuest, BallDriver, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Host" : "Guest"; });

}  // namespace
