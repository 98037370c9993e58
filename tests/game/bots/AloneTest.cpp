// Each mode's driver alone in its mode's scene: it plays (its figure goes about the arena)
// and keeps its figure clear of the hazards, so it loses no limb.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/game/bots/BotKit.h"

using namespace BotKit;

namespace {

struct AloneCase {
    const char* scene;
    const char* driver;
};

void PrintTo(const AloneCase& c, std::ostream* out) { *out << c.driver << " in " << c.scene; }

class Alone : public ::testing::TestWithParam<AloneCase> {};

constexpr float PLAY_SECONDS = 40;
// How far apart the places the figure visits must lie: it goes about, it does not stand still.
constexpr float MIN_SPREAD = 3;
// How far from where it lay a pushed ball gets.
constexpr float BALL_TRAVEL = 4;

TEST_P(Alone, PlaysAboutTheArenaAndLosesNoLimb) {
    const AloneCase& c = GetParam();
    OfflineRun run;
    ASSERT_TRUE(run.Start(c.scene, c.driver, 7)) << run.rt.CapturedLog();
    ASSERT_TRUE(run.rt.StepUntil([&] { return run.Playable() != nullptr; }, 15))
        << "the countdown hands over the figure";
    Player* figure = run.Playable();
    int limbs = LimbsOf(figure);
    ASSERT_GT(limbs, 0);
    Vec2 low = MiddleOf(figure), high = low;
    float end = run.rt->Time().time + PLAY_SECONDS;
    while (run.rt->Time().time < end && !figure->IsDead()) {
        run.rt.Step();
        Vec2 at = MiddleOf(figure);
        low = {std::min(low.x, at.x), std::min(low.y, at.y)};
        high = {std::max(high.x, at.x), std::max(high.y, at.y)};
    }
    EXPECT_EQ(LimbsOf(figure), limbs) << "limbs lost to the hazards";
    EXPECT_GE(std::max(high.x - low.x, high.y - low.y), MIN_SPREAD)
        << "the figure stayed within " << (high - low).x << " x " << (high - low).y;
}

INSTANTIATE_TEST_SUITE_P(EachMode, Alone,
                         ::testing::Values(AloneCase{"BattleRoyale", "royale"}, AloneCase{"Practice", "practice"},
                                           AloneCase{"Fighting", "fighting"}, AloneCase{"Pvp", "auto"}),
                         [](const auto& info) { return std::string(info.param.scene); });

// Practice with a ball lying about: the driver pushes it around the arena, and still keeps
// clear of the hazards.
TEST(PracticeWithABall, PushesTheBallAboutAndLosesNoLimb) {
    OfflineRun run;
    ASSERT_TRUE(run.Start("Practice", "practice", 3)) << run.rt.CapturedLog();
    ASSERT_TRUE(run.rt.StepUntil([&] { return run.Playable() != nullptr; }, 15));
    Player* figure = run.Playable();
    const Vec3 start{0, 3, 0};
    GameObject* ball = run.rt->Static<RoomClient>().Instantiate("Ball", start, Quat::Identity());
    ASSERT_NE(ball, nullptr) << run.rt.CapturedLog();
    float farthest = 0;
    float end = run.rt->Time().time + PLAY_SECONDS;
    while (run.rt->Time().time < end && farthest < BALL_TRAVEL) {
        run.rt.Step();
        farthest = std::max(farthest, Vec2::Distance(ball->GetTransform().GetPosition().XY(), start.XY()));
    }
    EXPECT_GE(farthest, BALL_TRAVEL) << "the ball went no farther than " << farthest;
    EXPECT_EQ(LimbsOf(figure), 12) << "limbs lost to the hazards";
}

}  // namespace
