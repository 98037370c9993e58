// The royale driver against a figure that never moves, in the shipped battle royale scene: it
// rams the other figure into the hazards and loses fewer limbs than it knocks off.

#include <gtest/gtest.h>

#include "tests/game/bots/BotKit.h"

using namespace BotKit;

namespace {

class RoyaleDriver : public PairRun {};

TEST_F(RoyaleDriver, KnocksMoreLimbsOffAnIdleFigureThanItLoses) {
    ASSERT_NO_FATAL_FAILURE(Play("BattleRoyale", "royale"));
    Player* bot = FigureOf(0, 0);
    Player* idle = FigureOf(0, 1);
    int botLimbs = LimbsOf(bot), idleLimbs = LimbsOf(idle);
    // The match ends at the first death; until then, or for a minute and a half of play.
    Until([&] { return idle->IsDead() || bot->IsDead(); }, 90);
    int knocked = idleLimbs - LimbsOf(idle);
    int lost = botLimbs - LimbsOf(bot);
    EXPECT_GE(knocked, 3) << "limbs knocked off the idle figure";
    EXPECT_GT(knocked, lost) << "knocked off " << knocked << ", lost " << lost;
}

}  // namespace
