// The game's start-up of analytics on the real content: the boot scene's AnalyticsManager starts
// the module once, which runs over the inert desktop SDKs and the real consent module until the
// wait for install parameters ends by timeout; both survive later scene loads. The scene holds
// the boot scene's own AnalyticsManager object, without the networking objects beside it.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "game/analytics/AnalyticsManager.h"
#include "game/analytics/AnalyticsTypes.h"
#include "modules/analytics/AnalyticsModule.h"
#include "modules/consent/ConsentTypes.h"
#include "platform/assets/Assets.h"
#include "platform/store/StoreService.h"
#include "tests/support/Harness.h"
#include "tests/support/Require.h"

namespace {

using QModules::Analytics::AnalyticsModule;
using Testing::Require;

// The condition is tested before each step, so one that already holds costs no frame, and once
// more after the loop, so one met by the last of the 600 steps still counts. It may therefore run
// twice on the same frame and must not change anything.
bool StepUntil(Testing::TestRuntime& rt, const std::function<bool()>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames && !done(); ++i) rt.Step();
    return done();
}

AnalyticsModule& Module() { return Require(AnalyticsModule::instance(), "the analytics module"); }

// Member order matters: the scope and the assets reference are both taken from the runtime, so it
// is built first and destroyed last.
struct BootFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::Assets& assets = rt->Static<Engine::Assets>();

    void SetUp() override {
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        Game::RegisterAnalyticsTypes(*registry);
        QModules::UserConsent::RegisterConsentTypes(*registry);
        assets.AddTextAsset("scenes/Menu", R"({"objects": [{"name": "Menu Root"}]})");
        std::ifstream file(std::string(KNOCKOFF_CONTENT_DIR) + "/scenes/Boot.json");
        // With exceptions turned off, a missing or malformed file gives a discarded value, which
        // the next check reports as a failed assertion.
        auto boot = nlohmann::ordered_json::parse(file, nullptr, false);
        ASSERT_TRUE(boot.is_object());
        nlohmann::ordered_json objects = nlohmann::ordered_json::array();
        // An object without a name reads as an empty string here and is skipped.
        for (const auto& object : boot["objects"])
            if (object.value("name", "") == "AnalyticsManager") objects.push_back(object);
        ASSERT_EQ(objects.size(), 1u) << "the boot scene holds one AnalyticsManager";
        assets.AddTextAsset("scenes/AnalyticsBoot", nlohmann::ordered_json{{"objects", objects}}.dump());
        ASSERT_TRUE(assets.Configure(KNOCKOFF_CONTENT_DIR, registry));
    }
    // Being initialized is not enough: the module exists for a while before it is enabled, and the
    // null check keeps the last call off a missing instance.
    bool Running() {
        AnalyticsModule* m = AnalyticsModule::instance();
        return AnalyticsModule::isInitialized() && m && m->IsEnabled();
    }
};

TEST_F(BootFixture, BootSceneStartsTheModuleWhichRunsAfterTheInstallParametersTimeout) {
    ASSERT_TRUE(rt->LoadSceneNow("AnalyticsBoot"));
    ASSERT_NE(rt->FindObjectOfType<AnalyticsManager>(), nullptr);
    ASSERT_TRUE(StepUntil(rt, [] { return AnalyticsModule::isInitialized(); }));
    EXPECT_FALSE(Running());  // the attribution adapter waits for install parameters
    // Events raised before the module is enabled wait in this queue.
    EXPECT_EQ(Module().pendingQueue().Count(), 2u);
    EXPECT_TRUE(rt.LogContains("TrackEvent [AMPLITUDE]: LAUNCH_FIRST_TIME"));

    rt->LoadScene("Menu");
    // Half a second more than the 10 s wait for install parameters, so the timeout has passed when
    // the checks run.
    rt.StepSeconds(10.5f);
    EXPECT_TRUE(Running());
    EXPECT_EQ(rt->ActiveScene().name, "Menu");
    // The Menu scene holds only "Menu Root", so finding this object proves it outlived the scene
    // change.
    EXPECT_NE(rt->FindObjectOfType<AnalyticsManager>(), nullptr);
    EXPECT_NE(rt->FindGameObject("Adjust"), nullptr);
    EXPECT_TRUE(rt.LogContains("No install parameters after 10 s: events are sent without them"));
    // The queue is given frames to empty rather than being expected empty at once.
    EXPECT_TRUE(StepUntil(rt, [] { return Module().pendingQueue().Count() == 0; }));
    EXPECT_TRUE(rt.LogContains("[Product analytics SDK, inert] event LAUNCH_SESSION_STARTED"));
    EXPECT_EQ(Module().analyticsTracker().record().sessionCount, 1);
    EXPECT_EQ(rt->FindObjectsOfType<AnalyticsModule>().size(), 1u);
    EXPECT_EQ(rt.Log().Count(Engine::LogLevel::Error) + rt.Log().Count(Engine::LogLevel::Exception), 0);
}

}  // namespace
