// The drivers by name, and the seed behind their reactions.

#include <gtest/gtest.h>

#include <vector>

#include "tests/game/bots/BotKit.h"

using namespace BotKit;

namespace {

TEST(BotDrivers, EveryNameMakesItsDriverAndNoOtherNameDoes) {
    const std::vector<std::string> names = {"auto", "ball", "fighting", "royale", "practice", "hazard", "newbie", "idle"};
    EXPECT_EQ(Game::Bots::DriverNames(), names);
    for (const std::string& name : names) {
        EXPECT_TRUE(Game::Bots::IsKnownDriver(name)) << name;
        EXPECT_NE(Game::Bots::MakeDriver(name), nullptr) << name;
    }
    for (const std::string name : {"", "Auto", "royale ", "wizard", "ball,idle"}) {
        EXPECT_FALSE(Game::Bots::IsKnownDriver(name)) << "'" << name << "'";
        EXPECT_EQ(Game::Bots::MakeDriver(name), nullptr) << "'" << name << "'";
    }
}

// What the pointer did in every frame of a practice run.
struct PointerFrame {
    Vec2 position;
    bool held = false;
    bool operator==(const PointerFrame&) const = default;
};

std::vector<PointerFrame> PracticeTrack(unsigned seed, float seconds) {
    OfflineRun run;
    EXPECT_TRUE(run.Start("Practice", "practice", seed)) << run.rt.CapturedLog();
    EXPECT_TRUE(run.rt.StepUntil([&] { return run.Playable() != nullptr; }, 15));
    std::vector<PointerFrame> track;
    const Input& input = run.rt->Static<Input>();
    // The clock is read once the figure is in control, so the wait before it takes nothing from
    // the recorded time.
    float end = run.rt->Time().time + seconds;
    while (run.rt->Time().time < end) {
        run.rt.Step();
        track.push_back({input.PointerPosition(), input.PointerHeld()});
    }
    return track;
}

TEST(BotDrivers, TheSameSeedPlaysTheSamePointerTrackAndAnotherSeedAnother) {
    constexpr float SECONDS = 15;
    std::vector<PointerFrame> first = PracticeTrack(5, SECONDS);
    std::vector<PointerFrame> again = PracticeTrack(5, SECONDS);
    std::vector<PointerFrame> other = PracticeTrack(6, SECONDS);
    // Two empty tracks would compare equal, so the seed check needs recorded frames to mean
    // anything.
    ASSERT_FALSE(first.empty());
    size_t pressed = size_t(std::count_if(first.begin(), first.end(), [](const PointerFrame& f) { return f.held; }));
    EXPECT_GT(pressed, first.size() / 4) << "the driver plays: the pointer is down much of the time";
    EXPECT_TRUE(first == again) << "seed 5 twice";
    EXPECT_FALSE(first == other) << "seeds 5 and 6";
}

}  // namespace
