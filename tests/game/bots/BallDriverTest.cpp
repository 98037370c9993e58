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
#include "platform/physics/Rigidbody2D.h"
#include "game/bots/BotMoves.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Scripts::Ball;
using Game::Scripts::Managers::BallGameManager;
using QEventManager::EventManager;

namespace {

constexpr float MAXIMUM_POSSESSION = 20;
// Shielding: how near the own torso must be to the way from the ball to the rival, the share
// of the holding frames it must be there, the time it gets after its first touch to go round
// the ball, and how long after that touch it is watched.
constexpr float IN_THE_WAY = 1.0f;
// Where the other figure is put: on the side of the ball the bot comes from, off its way.
constexpr Vec2 RIVAL_AT = {-3.5f, -2.5f};
constexpr float SHIELDED_SHARE = 0.6f;
constexpr float GO_ROUND_SECONDS = 2;
constexpr float WATCH_SECONDS = 8;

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

// While it holds the ball it stands between the ball and the other figure. The ball is held
// in place here, so the bot cannot knock it about, and the other figure is put down on the
// side the bot comes from: the bot's run at the ball carries it past the ball, and it must
// come back round the ball to the other figure's side.
TEST_F(BallShield, StandsBetweenTheBallAndTheOtherFigureWhileHolding) {
    ASSERT_NO_FATAL_FAILURE(Start(0));
    {
        // The figure belongs to the other participant, whose bodies the host's copy follows.
        Player* owned = FigureOf(1, 1);
        Runtime::Scope scope(P(1).Rt());
        Vec2 by = RIVAL_AT - MiddleOf(owned);
        for (Rigidbody2D* part : owned->GetGameObject().GetComponentsInChildren<Rigidbody2D>()) {
            part->SetVelocity({0, 0});
            part->SetPosition(part->GetPosition() + by);
        }
    }
    Ball* ball = BallOn(0);
    Player* bot = FigureOf(0, 0);
    Player* rival = FigureOf(0, 1);
    Rigidbody2D& body = *ball->GetGameObject().GetComponent<Rigidbody2D>();
    auto pin = [&] {
        body.SetVelocity({0, 0});
        body.SetPosition(BALL_SPAWN);
    };
    ASSERT_TRUE(Until(
        [&] {
            pin();
            return ball->CurrentPlayer() == bot;
        },
        20))
        << "the bot's figure touched the ball";
    float from = P(0).Rt().Time().time;
    int counted = 0, between = 0;
    Until(
        [&] {
            pin();
            float since = P(0).Rt().Time().time - from;
            if (since >= GO_ROUND_SECONDS && ball->CurrentPlayer() == bot) {
                Vec2 me = MiddleOf(bot), them = MiddleOf(rival);
                ++counted;
                bool inTheWay = Game::Bots::Moves::DistanceToSegment(me, BALL_SPAWN, them) < IN_THE_WAY &&
                                Vec2::Distance(me, BALL_SPAWN) < Vec2::Distance(them, BALL_SPAWN);
                between += inTheWay;
            }
            return since >= WATCH_SECONDS || watches[0]->ended;
        },
        WATCH_SECONDS + 1);
    ASSERT_GT(counted, 0) << "the bot held the ball";
    EXPECT_GE(float(between) / float(counted), SHIELDED_SHARE)
        << "in the way from the ball to the rival in " << between << " of " << counted << " frames";
}

INSTANTIATE_TEST_SUITE_P(HostOrGuest, BallDriver, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Host" : "Guest"; });

}  // namespace
