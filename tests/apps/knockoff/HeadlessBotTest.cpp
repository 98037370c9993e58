#include <gtest/gtest.h>

#include "apps/knockoff/HeadlessBot.h"
#include "apps/knockoff/NetSetup.h"
#include "game/GameTypes.h"
#include "game/core/GameEvents.h"
#include "game/player/LimbController.h"
#include "game/player/PlayerController.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "tests/support/Harness.h"

using namespace Engine;
using Game::Scripts::Player;
using QEventManager::EventManager;

namespace {

// The --scene Sandbox --bot hazard run, in process and in simulated time.
struct SandboxRun : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    int deaths = 0;

    void OnDeath(const PlayerDeath&) { ++deaths; }

    bool Start(const std::string& bot) {
        if (!rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry())) return false;
        GameOptions options;
        options.scene = "Sandbox";
        options.bot = bot;
        if (!NetSetup::Configure(*rt, options)) return false;
        Game::PrepareOfflineScene(*rt);
        if (!rt->LoadSceneNow("Sandbox")) return false;
        EventManager::Instance().AddListener(EventManager::Delegate<&SandboxRun::OnDeath>(this));
        return Game::StartBot(*rt, bot);
    }
    Player* Figure() { return rt->FindObjectOfType<Player>(); }
};

}  // namespace

TEST_F(SandboxRun, TheHazardBotKnocksLimbsOffUntilTheFigureDiesWithinAMinute) {
    ASSERT_TRUE(Start("hazard"));
    rt.Step(3);
    Player* figure = Figure();
    ASSERT_NE(figure, nullptr) << "the figure is created at the SpawnPoint";
    EXPECT_TRUE(figure->IsMine());
    EXPECT_TRUE(figure->Controller()->IsEnabled());
    EXPECT_GT(figure->InvulnerabilityTime(), 0) << "set up with the match settings";
    int limbs = int(figure->Limbs()->Limbs().size());
    float deadAt = -1;
    for (int frame = 0; frame < 60 * 60 && deadAt < 0; ++frame) {
        rt.Step(1);
        if (figure->IsDead()) deadAt = rt->Time().time;
    }
    EXPECT_GT(deadAt, 0) << "dead within a minute; limbs left: " << figure->Limbs()->Limbs().size() << " of " << limbs;
    EXPECT_EQ(deaths, 1);
}

TEST_F(SandboxRun, TheIdleBotTouchesNothing) {
    ASSERT_TRUE(Start("idle"));
    rt.StepSeconds(10);
    Player* figure = Figure();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->Limbs()->Limbs().size(), 12u);
    EXPECT_FALSE(figure->Controller()->IsGrabbing());
}

TEST_F(SandboxRun, AnUnknownBotIsRefused) {
    EXPECT_FALSE(Start("wizard"));
    EXPECT_TRUE(rt.LogContains("unknown bot 'wizard'"));
}
