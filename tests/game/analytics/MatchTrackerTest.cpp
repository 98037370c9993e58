// The game's match tracker on the module with recording SDKs: the game's events become
// "MATCH_STARTED" and "MATCH_ENDED" through the module's pipeline (so they carry the user
// properties of every event), one end per start however often the end is raised.

#include <gtest/gtest.h>

#include "game/analytics/MatchTracker.h"
#include "game/core/GameEvents.h"
#include "modules/event_manager/EventManager.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using QEventManager::EventManager;
using Testing::DoubleEntry;

struct MatchTrackerFixture : ModuleHarness {
    MatchTrackerFixture() {
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        registry->RegisterSettings<AnalyticsModuleSettings>("AnalyticsModuleSettings");
        registry->RegisterSettings<AnalyticsModuleTracker>("AnalyticsModuleTracker");
        registry->RegisterSettings<Game::MatchTracker>("MatchTracker");
        QModules::UserConsent::RegisterConsentTypes(*registry);
        assets.AddTextAsset("settings/Analytics/MatchTracker", R"({"type": "MatchTracker", "fields": {}})");
        assets.AddTextAsset("scenes/Fighting", R"({"objects": [{"name": "Arena"}]})");
        assets.Configure("/nonexistent-content", registry);
        settingsFields["enableAdjustAndroid"] = false;
        settingsFields["trackers"] = Json::array({"Analytics/AnalyticsModuleTracker", "Analytics/MatchTracker"});
    }
    std::vector<Engine::FakeProductAnalyticsSdk::LoggedEvent> MatchEvents() {
        std::vector<Engine::FakeProductAnalyticsSdk::LoggedEvent> out;
        for (const auto& e : amplitude->events)
            if (e.name.rfind("MATCH_", 0) == 0) out.push_back(e);
        return out;
    }
};

TEST(MatchTracker, SendsOneStartAndOneEndPerMatchThroughThePipeline) {
    MatchTrackerFixture h;
    ASSERT_TRUE(h.rt->LoadSceneNow("Fighting"));
    ASSERT_TRUE(h.StartAndRun()) << h.rt.CapturedLog();
    EventManager& bus = EventManager::Instance();

    bus.Raise(GameEnded(nullptr));  // the host's end call before this participant's countdown ended
    EXPECT_TRUE(h.MatchEvents().empty());

    bus.Raise(MatchStarted());
    h.rt.StepSeconds(2.0f);
    bus.Raise(GameEnded(nullptr));
    bus.Raise(GameEnded(nullptr));  // the host hears its own end twice
    bus.Raise(MatchStarted());
    h.rt.Step();

    auto events = h.MatchEvents();
    ASSERT_EQ(events.size(), 3u) << h.rt.CapturedLog();
    EXPECT_EQ(events[0].name, "MATCH_STARTED");
    EXPECT_EQ(events[0].properties, (ValueDictionary{{"mode", "Fighting"}, {"players", 0}, {"bots", 0}}));
    EXPECT_EQ(events[1].name, "MATCH_ENDED");
    EXPECT_TRUE(HasEntry(events[1].properties, "mode", AnyValue("Fighting")));
    EXPECT_TRUE(HasEntry(events[1].properties, "players", AnyValue(0)));
    EXPECT_TRUE(HasEntry(events[1].properties, "bots", AnyValue(0)));
    EXPECT_TRUE(HasEntry(events[1].properties, "won", AnyValue(false)));
    EXPECT_NEAR(DoubleEntry(events[1].properties, "duration"), 2.0, 0.05);
    EXPECT_EQ(events[2].name, "MATCH_STARTED");
    // Through the module: every event carries the session tracker's user properties.
    for (const auto& e : events) EXPECT_TRUE(HasEntry(e.userProperties, "session", AnyValue(1))) << e.name;
}

}  // namespace
}  // namespace AnalyticsTesting
