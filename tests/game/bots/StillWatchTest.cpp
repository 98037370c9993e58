// The still watch: which other figures a bot takes for standing still, and which of their moves
// it puts down to its own strokes or a lost limb rather than to their players.

#include "game/bots/StillWatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using Engine::Vec2;
using Game::Bots::SeenFigure;
using Game::Bots::SeenScene;
using Game::Bots::StillWatch;

namespace {

constexpr int PREY = 7;

SeenFigure Figure(int view, Vec2 at, int limbs = 10) {
    SeenFigure figure;
    figure.view = view;
    figure.middle = at;
    figure.limbs = limbs;
    return figure;
}

// One look: the own figure at `own`, the prey at `prey` with `limbs`, and `others` more figures
// far away.
SeenScene Look(float time, Vec2 own, Vec2 prey, int limbs = 10, int others = 0) {
    SeenScene seen;
    seen.time = time;
    seen.own = Figure(1, own);
    seen.others.push_back(Figure(PREY, prey, limbs));
    for (int i = 0; i < others; ++i) seen.others.push_back(Figure(100 + i, Vec2{20.0f + float(i), 20}));
    return seen;
}

struct Case {
    const char* what;
    float nearWithin;
    float struckSeconds;
    float own;         // the own figure's distance from the prey
    float struckAt;    // when the own figure struck at the prey (negative: never)
    int limbsAfter;    // the prey's limbs when it moves (10: none lost)
    int others;        // more figures in the room
    bool stillAfter;   // still 2.5 s after the move, which came at 5.5 s
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class StillWatchCase : public testing::TestWithParam<Case> {};

TEST_P(StillWatchCase, TakesAMoveForThePlayersOrNot) {
    const Case& c = GetParam();
    StillWatch watch(c.nearWithin, c.struckSeconds);
    Vec2 own{c.own, 0};
    // Lying on one spot for 5 s (a little sway does not count): still from 3 s on.
    for (float t = 0; t <= 5.0f; t += 0.5f) {
        watch.Watch(Look(t, own, Vec2{0.3f * float(int(t * 2) % 2), 0}));
        if (c.struckAt >= 0 && t == c.struckAt) watch.Struck(PREY, t);
        EXPECT_EQ(watch.Still(Look(t, own, {}), PREY), t >= 3.0f) << c.what << " at " << t << " s";
    }
    // Then it moves off three units, and stays there.
    for (float t = 5.5f; t <= 8.0f; t += 0.5f) watch.Watch(Look(t, own, Vec2{3, 0}, c.limbsAfter, c.others));
    EXPECT_EQ(watch.Still(Look(8.0f, own, {}), PREY), c.stillAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Moves, StillWatchCase,
                         testing::Values(
                             Case{"moved by its player", 3.5f, 3, 10, -1, 10, 0, false},
                             Case{"moved just after a stroke at it", 3.5f, 3, 10, 4.5f, 10, 0, true},
                             Case{"moved well after a stroke at it", 3.5f, 3, 10, 1.0f, 10, 0, false},
                             Case{"moved after a short stroke's knock", 0, 0.8f, 10, 4.5f, 10, 0, false},
                             Case{"moved with the own figure near", 3.5f, 3, 2, -1, 10, 0, true},
                             Case{"moved with the own figure near, nearness not counted", 0, 3, 2, -1, 10, 0, false},
                             Case{"moved with the own figure near among several", 3.5f, 3, 2, -1, 10, 2, false},
                             Case{"moved as it lost a limb", 0, 1.0f, 10, -1, 9, 0, true}));

TEST(StillWatch, ForgetsWhatItSaw) {
    StillWatch watch(0, 1);
    for (float t = 0; t <= 4; t += 0.5f) watch.Watch(Look(t, {10, 0}, {}));
    ASSERT_TRUE(watch.Still(Look(4, {10, 0}, {}), PREY));
    watch.Forget();
    // A figure first seen now has stood still for no time at all.
    watch.Watch(Look(4.5f, {10, 0}, {}));
    EXPECT_FALSE(watch.Still(Look(4.5f, {10, 0}, {}), PREY));
}

}  // namespace
