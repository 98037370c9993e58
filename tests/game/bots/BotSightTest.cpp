// What a bot sees of the ball: it knows it holds the ball by the colour the ball's ring shows,
// not by the ball's own colour, and a colour that only looks like its own still counts.

#include <gtest/gtest.h>

#include "game/bots/BotSight.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/player/PlayerVisual.h"
#include "game/player/VisualSettings.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Bots::BotSight;
using Game::Scripts::Ball;
using Game::Scripts::Managers::BallGameManager;

namespace {

TEST(BotSight, TheBotHoldsTheBallWhenItsRingShowsTheOwnColour) {
    OfflineRun run;
    ASSERT_TRUE(run.Start("BallArena", "", 1, {{"scenes/BallArena", BallArena(1000)}}));
    Ball* ball = nullptr;
    Player* own = nullptr;
    for (int i = 0; i < 600 && !(ball && own); ++i) {
        run.rt.Step(1, FRAME);
        BallGameManager* manager = BallGameManager::Instance();
        ball = manager && manager->IsRunning() ? manager->GetBall() : nullptr;
        own = run.Playable();
    }
    ASSERT_TRUE(ball && own) << "a running ball match with the own figure";
    const Color mine = own->GetGameObject().GetComponent<Game::Scripts::PlayerVisual>()->Color();
    BotSight sight;
    sight.Look(*run.rt, own);
    ASSERT_TRUE(sight.Latest()->ball);
    EXPECT_FALSE(sight.Latest()->Holding()) << "nobody touched the ball yet";

    ball->OnCollisionWithPlayerRPC(ViewOf(own));
    sight.Look(*run.rt, own);
    EXPECT_TRUE(sight.Latest()->Holding());
    EXPECT_EQ(sight.Latest()->ball->colour, ball->ring.Get()->color) << "the bot reads the ring";
    EXPECT_NE(ball->visual.Get()->color, mine) << "the ball itself keeps its own colour";

    const Color other = VisualSettings::Instance().colors.at(1);
    ASSERT_NE(other, mine);
    struct Case {
        const char* name;
        Color ring;
        bool holding;
    };
    const Case cases[] = {
        {"the own colour", mine, true},
        {"the own colour a hair apart (squared 1e-8)", {mine.r + 1e-4f, mine.g, mine.b, mine.a}, true},
        {"another player's colour", other, false},
        {"the ball's own colour", ball->visual.Get()->color, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ball->ring.Get()->color = c.ring;
        run.rt.Step(1, FRAME);
        sight.Look(*run.rt, own);
        EXPECT_EQ(sight.Latest()->Holding(), c.holding);
    }
}

}  // namespace
