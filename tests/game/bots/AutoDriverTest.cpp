// The auto driver picks the driver of the scene's mode once the scene shows the local figure,
// and picks again when a new scene is loaded under it.

#include <gtest/gtest.h>

#include "game/bots/AutoDriver.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Bots::AutoDriver;

namespace {

struct SceneCase {
    const char* scene;
    const char* driver;  // what auto plays there
};

void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.scene; }

class AutoPicks : public ::testing::TestWithParam<SceneCase> {};

AutoDriver* AutoOf(Runtime& rt) { return dynamic_cast<AutoDriver*>(rt.Static<Input>().Driver()); }

TEST_P(AutoPicks, TheDriverOfTheScenesMode) {
    const SceneCase& c = GetParam();
    OfflineRun run;
    ASSERT_TRUE(run.Start(c.scene, "auto", 1, {{"scenes/BallArena", BallArena(20)}})) << run.rt.CapturedLog();
    AutoDriver* automatic = AutoOf(*run.rt);
    ASSERT_NE(automatic, nullptr);
    ASSERT_TRUE(run.rt.StepUntil([&] { return !automatic->Playing().empty(); }, 10)) << "a driver was picked";
    EXPECT_EQ(automatic->Playing(), c.driver);
    EXPECT_TRUE(run.rt.LogContains(std::string("bot: playing ") + c.driver + " in scene " + c.scene));
}

INSTANTIATE_TEST_SUITE_P(Scenes, AutoPicks,
                         ::testing::Values(SceneCase{"BattleRoyale", "royale"}, SceneCase{"Practice", "practice"},
                                           SceneCase{"Fighting", "fighting"}, SceneCase{"BallArena", "ball"}),
                         [](const auto& info) { return std::string(info.param.scene); });

// The menu shows no figure: nothing is picked there; each match scene then gets its own pick.
TEST(AutoDriver, PicksAgainInEveryScene) {
    OfflineRun run;
    ASSERT_TRUE(run.Start("Menu", "auto", 1, {{"scenes/BallArena", BallArena(20)}})) << run.rt.CapturedLog();
    AutoDriver* automatic = AutoOf(*run.rt);
    ASSERT_NE(automatic, nullptr);
    run.rt.StepSeconds(1);
    EXPECT_EQ(automatic->Playing(), "") << "no figure in the menu";

    const SceneCase order[] = {{"Fighting", "fighting"}, {"BallArena", "ball"}, {"BattleRoyale", "royale"}};
    for (const SceneCase& c : order) {
        ASSERT_TRUE(run.rt->LoadSceneNow(c.scene)) << c.scene;
        EXPECT_TRUE(run.rt.StepUntil([&] { return automatic->Playing() == c.driver; }, 10))
            << c.scene << ": playing '" << automatic->Playing() << "'";
    }
}

}  // namespace
