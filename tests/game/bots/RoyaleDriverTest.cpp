// The royale driver against a figure that never moves, in the shipped battle royale scene: it
// rams the other figure into the hazards and loses fewer limbs than it knocks off.

#include <gtest/gtest.h>

#include "tests/game/bots/BotKit.h"

using namespace BotKit;

namespace {

// One match against the idle figure, to the first death or a minute and a half of play.
class RoyaleDriverMatch : public PairRun {
public:
    void TestBody() override {}
    void Run(unsigned seed, int& knocked, int& lost) {
        ASSERT_NO_FATAL_FAILURE(Play("BattleRoyale", "royale", 0, seed));
        Player* bot = FigureOf(0, 0);
        Player* idle = FigureOf(0, 1);
        int botLimbs = LimbsOf(bot), idleLimbs = LimbsOf(idle);
        Until([&] { return idle->IsDead() || bot->IsDead(); }, 90);
        knocked = idleLimbs - LimbsOf(idle);
        lost = botLimbs - LimbsOf(bot);
    }
};

// A royale is chaotic (any change to the physics sends a given seed another way), so the
// driver is judged over several seeds together.
TEST(RoyaleDriver, KnocksMoreLimbsOffAnIdleFigureThanItLoses) {
    constexpr unsigned SEEDS = 5;
    int knocked = 0, lost = 0;
    for (unsigned seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        int k = 0, l = 0;
        RoyaleDriverMatch match;
        ASSERT_NO_FATAL_FAILURE(match.Run(seed, k, l));
        knocked += k;
        lost += l;
    }
    EXPECT_GE(knocked, 3 * int(SEEDS)) << "limbs knocked off the idle figure";
    EXPECT_GT(knocked, lost) << "knocked off " << knocked << ", lost " << lost;
}

}  // namespace
