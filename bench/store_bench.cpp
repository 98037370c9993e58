// Budgets: one text set plus flush of the settings store, median at most 200 µs; reading a
// cached entry at most 1 µs. Medians over repetitions; the store lives in a temp directory.

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/runtime/Log.h"
#include "platform/store/SqliteStore.h"

namespace {

class BenchDirectory {
public:
    BenchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "knockoff-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~BenchDirectory() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A store with the entries a running game holds, so lookups and the file are not trivially small.
void FillTypicalEntries(Engine::SettingsStore& store) {
    for (int i = 0; i < 40; ++i) store.SetString("Tracker_" + std::to_string(i), std::string(300, 'r'));
    store.SetInt("TOS_AND_PP_1_ACCEPTED", 1);
    store.SetInt("ALLOW_PERSONALIZED_ADS_1", 1);
    store.SetString("AnalyticsModule_User_Data", "{\"storeKey\":\"AnalyticsModule_User_Data\"," + std::string(600, 'u') + "}");
    store.Flush();
}

void SetTextAndFlush_median_at_most_200us(benchmark::State& state) {
    BenchDirectory dir;
    Engine::Logger logger;
    logger.SetConsole(false);
    Engine::SqliteStore store(dir.Path(), logger);
    if (!store.IsPersistent()) {
        state.SkipWithError("settings store could not open its database");
        return;
    }
    FillTypicalEntries(store);
    // About the size of a pending-event queue holding a few events.
    std::string queue = "{\"list\":[" + std::string(2000, 'e') + "]}";
    size_t n = 0;
    for (auto _ : state) {
        queue[10] = char('a' + n++ % 26);
        store.SetString("Analytics_Events_To_Track", queue);
        if (!store.TryFlush()) {
            state.SkipWithError("flush failed");
            break;
        }
    }
}
BENCHMARK(SetTextAndFlush_median_at_most_200us)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void ReadCachedText_at_most_1us(benchmark::State& state) {
    BenchDirectory dir;
    Engine::Logger logger;
    logger.SetConsole(false);
    Engine::SqliteStore store(dir.Path(), logger);
    FillTypicalEntries(store);
    for (auto _ : state) {
        std::string text = store.GetString("AnalyticsModule_User_Data");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(ReadCachedText_at_most_1us)->Unit(benchmark::kNanosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void ReadCachedInt_at_most_1us(benchmark::State& state) {
    BenchDirectory dir;
    Engine::Logger logger;
    logger.SetConsole(false);
    Engine::SqliteStore store(dir.Path(), logger);
    FillTypicalEntries(store);
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("TOS_AND_PP_1_ACCEPTED"));
}
BENCHMARK(ReadCachedInt_at_most_1us)->Unit(benchmark::kNanosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
