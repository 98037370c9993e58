// The royale driver against a figure that never moves, in the shipped battle royale scene: it
// rams the other figure into the hazards and loses fewer limbs than it knocks off.

#include <gtest/gtest.h>

#include <iostream>

#include "tests/game/bots/BotKit.h"

using namespace BotKit;

namespace {

// Matches against the idle figure.
class RoyaleDriverMatch : public PairMatch {
public:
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
    std::cout << "knocked off " << knocked << ", lost " << lost << " over " << SEEDS << " seeds\n";
    EXPECT_GE(knocked, 3 * int(SEEDS)) << "limbs knocked off the idle figure";
    EXPECT_GT(knocked, lost) << "knocked off " << knocked << ", lost " << lost;
}

// Nobody wins by doing nothing: left alone with a figure that never moves, the driver hunts it
// down (it stands still, so the shoves stop short of the hazard and only the prey flies on)
// rather than falling into the hazards itself.
TEST(RoyaleDriver, OutlastsAnIdleFigureInADuel) {
    constexpr unsigned SEEDS = 10;
    constexpr float PLAY_SECONDS = 200;
    int idleDied = 0, botDied = 0;
    for (unsigned seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        bool idleDead = false, botDead = false;
        RoyaleDriverMatch match;
        ASSERT_NO_FATAL_FAILURE(match.RunToDeath("BattleRoyale", "royale", seed, PLAY_SECONDS, idleDead, botDead));
        idleDied += idleDead;
        botDied += botDead;
    }
    std::cout << "the idle figure died in " << idleDied << " of " << SEEDS << " duels, the driver in " << botDied << "\n";
    EXPECT_GE(idleDied, 6) << "the idle figure falls within " << PLAY_SECONDS << " s";
    EXPECT_LE(botDied, 2) << "the driver outlives it";
}

}  // namespace
