// Budgets: one event through the analytics pipeline to the product-analytics adapter, with three
// trackers, the session open and install parameters sendable: <= 5 us (log lines switched off)
// and no heap allocation per event once warm. Enqueue plus Save of the pending queue holding
// 100 events: <= 2 ms.

#include <benchmark/benchmark.h>

#include "bench/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <unistd.h>

#include "modules/analytics/AnalyticsModule.h"
#include "modules/analytics/TrackEventCacheDataQueue.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/consent/ConsentTypes.h"
#include "platform/assets/Assets.h"
#include "platform/sdk/Sdks.h"
#include "platform/store/StoreService.h"


namespace {

using namespace QModules::Analytics;
using Engine::ValueDictionary;

// A product-analytics SDK that takes everything and does nothing, so the figure is the module's.
class NullProductAnalytics final : public Engine::ProductAnalyticsSdk {
public:
    void SetLogging(bool) override {}
    void Init(std::string_view) override {}
    void SetUserId(std::string_view) override {}
    void SetTrackingOptions(const Engine::TrackingOptions&) override {}
    void ClearUserProperties() override {}
    // Adds up the entries of each property set handed over, so the benchmark can report how many
    // user properties an event carries. The map is only counted and no copy is kept, so the stub
    // adds no allocation of its own to the measured loop.
    void SetUserProperties(const ValueDictionary& p) override { properties += long(p.Count()); }
    void LogEvent(std::string_view, const ValueDictionary&) override { ++events; }
    void UploadEvents() override {}
    void LogRevenue(std::string_view, int, double) override {}
    long events = 0;
    long properties = 0;
};

// A game tracker with a record of its own.
class GameRecord final : public AUserData {
public:
    std::string favouriteMode = "battle_royale";
    int32_t matchesPlayed = 41;
    void InitializeUserData() override {}
    bool IsValid() override { return true; }
    // These keys are separate strings from the names given in VisitFields: renaming
    // "matches_played" here leaves "matchesPlayed" there as it is, and the other way round.
    void Populate(ValueDictionary& d) override {
        d.Add("favourite_mode", favouriteMode);
        d.Add("matches_played", matchesPlayed);
    }
    void VisitFields(RecordFields& f) override {
        // The base class lists its own fields first; without this call the visitor would see just
        // the two fields below.
        AUserData::VisitFields(f);
        f.Text("favouriteMode", favouriteMode);
        f.Int("matchesPlayed", matchesPlayed);
    }
};

class GameTracker final : public AScriptableTracker<GameRecord> {
public:
    std::string storeKey() const override { return "Bench_Game_Data"; }
    void Initialize() override {}
    // The endpoint is fixed to AMPLITUDE because NullProductAnalytics stands behind it and its
    // event count is what the benchmark checks.
    void Send(std::string_view name, const ValueDictionary* data) { TrackEvent(name, data, ETrackingEndpoint::AMPLITUDE); }
};

// Returns a path without creating the directory. The process id keeps runs at the same time apart,
// and remove_all clears what an earlier process with the same id may have left. The caller deletes
// the directory when done.
std::filesystem::path TempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Builds a runtime with in-memory settings and the null SDK, starts the module, supplies install
// parameters, warms up, and then times one Send per iteration while allocations are counted. A run
// that allocates even once is reported as an error; the 5 us in the name is not checked by the
// code and has to be read from the result.
void BM_PipelineOneEvent_3Trackers_at_most_5us_no_alloc(benchmark::State& state) {
    auto dir = TempDir("knockoff-analytics-bench");
    {
        // The inner block makes the runtime, and the store it owns, go away before the directory
        // is removed below.
        Engine::Runtime rt;
        Engine::Runtime::Scope scope(rt);
        rt.Log().SetConsole(false);
        rt.Static<Engine::StoreService>().OpenDirectory(dir);
        auto registry = std::make_shared<Engine::ComponentRegistry>();
        // The registered names have to match the "type" strings in the JSON assets below.
        registry->RegisterSettings<AnalyticsModuleSettings>("AnalyticsModuleSettings");
        registry->RegisterSettings<AnalyticsModuleTracker>("AnalyticsModuleTracker");
        registry->RegisterSettings<GameTracker>("GameTracker");
        QModules::UserConsent::RegisterConsentTypes(*registry);
        Engine::Assets& assets = rt.Static<Engine::Assets>();
        assets.AddTextAsset("project", R"({"layers": ["Default"]})");
        // The "settings/" prefix belongs to the asset path only: the tracker list and LoadSettings
        // name this kind of asset without it, as in "Analytics/GameTracker".
        assets.AddTextAsset("settings/Analytics/AnalyticsModuleTracker", R"({"type": "AnalyticsModuleTracker", "fields": {}})");
        assets.AddTextAsset("settings/Analytics/GameTracker", R"({"type": "GameTracker", "fields": {}})");
        assets.AddTextAsset("settings/User Consent/Settings", R"({"type": "UserConsentSettings", "fields": {}})");
        assets.AddTextAsset("settings/User Consent/UserConsentTracker", R"({"type": "UserConsentTracker", "fields": {}})");
        assets.AddTextAsset("settings/Analytics/Settings", R"({"type": "AnalyticsModuleSettings", "fields": {
            "enableAdjustAndroid": false, "enableFacebookAndroid": false,
            "trackers": ["Analytics/AnalyticsModuleTracker", "Analytics/GameTracker", "User Consent/UserConsentTracker"]}})");
        assets.Configure("/nonexistent-content", registry);
        auto sdk = std::make_unique<NullProductAnalytics>();
        // Taken before the move, since sdk is null afterwards. The object itself does not move, so
        // the reference stays good for as long as the runtime's Sdks holds it.
        NullProductAnalytics& amplitude = *sdk;
        rt.Static<Engine::Sdks>().SetProductAnalytics(std::move(sdk));

        AnalyticsModule::Initialize(std::nullopt);
        // Five frames, about 83 ms of game time, for the module to finish starting before the
        // check below.
        for (int i = 0; i < 5; ++i) rt.Step(1.0f / 60);
        AnalyticsModule* module = AnalyticsModule::instance();
        if (!module || !module->IsEnabled()) {
            state.SkipWithError("the module did not start");
            return;
        }
        // Install parameters received: every event also carries both snapshots and the
        // simulated conversion keys.
        Engine::Attribution attribution;
        attribution.adid = "4f2b6c1a9e8d7f6a5b4c3d2e1f0a9b8c";
        attribution.network = "Google Ads Video";
        attribution.adgroup = "adgroup-2026-winter";
        attribution.campaign = "campaign-knockoff-launch";
        attribution.creative = "creative-ragdoll-video-15s";
        attribution.clickLabel = "click-label";
        attribution.trackerName = "Google Ads Video::campaign";
        attribution.trackerToken = "abc123";
        attribution.costType = "CPI";
        attribution.costAmount = 0.42;
        attribution.costCurrency = "USD";
        module->installParameters().UpdateWithAdjustAttribution(attribution);
        AnalyticsDebug::SetEnabled(false);  // log output excluded from the figure

        auto* tracker = assets.LoadSettings<GameTracker>("Analytics/GameTracker");
        // Built once, outside the counted part, so that its own allocations are not charged to the
        // events.
        ValueDictionary data{{"mode", "battle_royale"}, {"placement", 2}, {"duration", 94.5}};
        for (int i = 0; i < 100; ++i) tracker->Send("MATCH_COMPLETED", &data);  // warm the scratch maps

        Bench::CountAllocations(true);
        // The count is taken as a difference, so whatever News already held does not matter.
        long before = Bench::News();
        for (auto _ : state) tracker->Send("MATCH_COMPLETED", &data);
        long allocations = Bench::News() - before;
        Bench::CountAllocations(false);
        // An average can hide a rare allocation: 2 in 1,000,000 iterations shows as 0.000002. The
        // check below therefore uses the raw total.
        state.counters["allocs_per_event"] = double(allocations) / double(state.iterations());
        // Both totals also include the events sent before the timed loop, so the ratio remains a
        // per-event average.
        state.counters["user_properties"] = double(amplitude.properties) / double(amplitude.events);
        if (amplitude.events < long(state.iterations())) state.SkipWithError("events did not reach the adapter");
        if (allocations != 0) state.SkipWithError("the pipeline allocated per event");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PipelineOneEvent_3Trackers_at_most_5us_no_alloc)->Unit(benchmark::kMicrosecond);

// One pending event as the pipeline stores it: a few event entries and the user properties of
// the three trackers above, with the values a new user has (install parameters are added only
// when an event is sent).
void FillEvent(ValueDictionary& data, ValueDictionary& user, int i) {
    // The caller passes the same two maps every time, so both are emptied before being filled
    // again. The index varies two values: i = 7 gives placement 2 and time_spent_in_game 1207.
    data.Clear();
    data.Add("mode", "battle_royale");
    data.Add("placement", i % 5);
    data.Add("duration", 94.5);
    user.Clear();
    user.Add("app", "Knockoff");
    user.Add("uuid", "df7c6d36-dcfd-4a52-8846-3207b7ce6c39");
    user.Add("idfa_gaid", "38400000-8cf0-11bd-b23e-10b96e40000d");
    user.Add("cohort_day", "2026-12-22");
    user.Add("cohort_day_number", 356);
    user.Add("cohort_year_number", 2026);
    user.Add("cohort_weekday", 2);
    user.Add("cohort_week_number", 52);
    user.Add("start_version", "0.1.0");
    user.Add("device_type", "phone");
    user.Add("app_version", "0.1.0");
    user.Add("session", 3);
    user.Add("days_after_install", 0);
    user.Add("active_days_after_install", 0);
    user.Add("time_spent_in_game", 1200 + i);
    user.Add("install_parameters_updated", "");
    user.Add("analytics_module_version", "2.7.7");
    user.Add("favourite_mode", "battle_royale");
    user.Add("matches_played", 41);
    user.Add("ads_personalized", true);
    user.Add("user_consent_module_version", "1.3.9");
    user.Add("isLAT", true);
}

// Shared body of the two queue benchmarks. Each timed iteration fills the maps, enqueues, saves
// and dequeues, so the figure includes FillEvent and Dequeue as well as the two calls of the
// budget.
void EnqueueAndSave(benchmark::State& state, bool onDisk) {
    auto dir = TempDir("knockoff-analytics-queue-bench");
    {
        Engine::Runtime rt;
        Engine::Runtime::Scope scope(rt);
        rt.Log().SetConsole(false);
        // Without this call the store has no directory, which is the memory variant; comparing the
        // two shows what the disk costs.
        if (onDisk) rt.Static<Engine::StoreService>().OpenDirectory(dir);
        TrackEventCacheDataQueue queue;
        ValueDictionary data, user;
        for (int i = 0; i < 100; ++i) {
            FillEvent(data, user, i);
            queue.Enqueue("MATCH_COMPLETED", &data, &user, ETrackingEndpoint::AMPLITUDE);
        }
        // Saved once before timing, so the first iteration also replaces an existing queue of 100
        // rather than writing the first one.
        queue.Save();
        int i = 0;
        for (auto _ : state) {
            FillEvent(data, user, ++i);
            queue.Enqueue("MATCH_COMPLETED", &data, &user, ETrackingEndpoint::AMPLITUDE);
            // The queue holds 101 events at this point, the 100 pending and the new one.
            queue.Save();
            // Back to 100 pending, as the flush of a frame would leave it.
            queue.Dequeue();
        }
        // Worked out after the loop, outside the timing, for the 100 events that remain.
        state.counters["saved_bytes"] = double(queue.ToJson().size());
    }
    std::filesystem::remove_all(dir);
}

void BM_EnqueueAndSave_100Pending_SqliteStore_at_most_2ms(benchmark::State& state) { EnqueueAndSave(state, true); }
void BM_EnqueueAndSave_100Pending_MemoryStore(benchmark::State& state) { EnqueueAndSave(state, false); }
// Reported in microseconds, so the 2 ms budget reads as 2000.
BENCHMARK(BM_EnqueueAndSave_100Pending_SqliteStore_at_most_2ms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnqueueAndSave_100Pending_MemoryStore)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
