// The bots' skill levels: the shipped settings order them, a broken level is refused with the
// file's error, and a driver plays at the level it is given.

#include <gtest/gtest.h>

#include "game/bots/BotDriver.h"
#include "game/lobby/BotSettings.h"
#include "tests/game/bots/BotKit.h"

using namespace BotKit;
using Game::Bots::BotSkill;

namespace {

TEST(BotSkill, TheShippedLevelsGoFromSlowAndCarelessToQuickAndSure) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()));
    const BotSettings* settings = rt->Static<Assets>().LoadSettings<BotSettings>();
    ASSERT_NE(settings, nullptr) << rt.CapturedLog();
    const BotSkill* easy = settings->SkillNamed("easy");
    const BotSkill* normal = settings->SkillNamed("normal");
    const BotSkill* hard = settings->SkillNamed("hard");
    ASSERT_TRUE(easy && normal && hard);
    EXPECT_EQ(settings->SkillNamed("expert"), nullptr);
    for (auto [slower, quicker] : {std::pair{easy, normal}, std::pair{normal, hard}}) {
        EXPECT_GT(slower->MinReaction, quicker->MinReaction);
        EXPECT_GT(slower->MaxReaction, quicker->MaxReaction);
        EXPECT_LT(slower->FingerSpeed, quicker->FingerSpeed);
        EXPECT_GE(slower->Aim, quicker->Aim);
        EXPECT_LE(slower->Care, quicker->Care);
        EXPECT_LE(slower->Hunt, quicker->Hunt);
    }
}

TEST(BotSkill, ABrokenLevelIsRefusedWithTheReason) {
    struct Case {
        const char* level;
        const char* says;
    } cases[] = {
        {R"({"MinReaction": 0.5, "MaxReaction": 0.2})", "MinReaction is over MaxReaction"},
        {R"({"MinReaction": 0.1, "MaxReaction": 5})", "MaxReaction"},
        {R"({"FingerSpeed": 1, "Speed": 2})", "no field 'Speed'"},
        {R"("fast")", "expected a skill object"},
    };
    for (const Case& c : cases) {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()));
        rt->Static<Assets>().AddTextAsset("settings/BotSettings",
                                          std::string(R"({"type": "BotSettings", "fields": {"Easy": )") + c.level + "}}");
        EXPECT_EQ(rt->Static<Assets>().LoadSettings<BotSettings>(), nullptr) << c.level;
        EXPECT_TRUE(rt.LogContains(c.says)) << c.level << "\n" << rt.CapturedLog();
    }
}

// Reads the reaction of a driver through the base's public view of it.
float ReactionOf(Engine::PointerDriver& driver) { return dynamic_cast<Game::Bots::BotDriver&>(driver).Reaction(); }

TEST(BotSkill, ADriverReactsWithinItsLevelsTimes) {
    for (auto [low, high] : {std::pair{0.6f, 0.7f}, std::pair{0.1f, 0.12f}}) {
        OfflineRun run;
        ASSERT_TRUE(run.Start("Sandbox", ""));
        BotSkill skill;
        skill.MinReaction = low;
        skill.MaxReaction = high;
        std::unique_ptr<Engine::PointerDriver> made = Game::Bots::MakeDriver("practice", skill);
        Engine::PointerDriver* driver = made.get();
        run.rt->Static<Input>().SetDriver(std::move(made));
        for (int i = 0; i < 10; ++i) {
            run.rt.StepSeconds(0.5f);
            EXPECT_GE(ReactionOf(*driver), low);
            EXPECT_LE(ReactionOf(*driver), high);
        }
    }
}

}  // namespace
