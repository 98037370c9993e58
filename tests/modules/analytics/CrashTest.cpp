// A queued event survives the process being killed at any moment. A child process starts the
// module on an SQLite store, tracks numbered events while install parameters wait (so each one
// is enqueued and saved), and reports each number once its save has returned. The parent kills
// it with SIGKILL at a random moment, over and over on the same store; afterwards every
// reported event is in the stored queue, in order.

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <set>

#include "modules/analytics/TrackEventCacheDataQueue.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"
#include "tests/platform/store/TempDirectory.h"
#include "tests/support/ChildProcess.h"

namespace AnalyticsTesting {
namespace {

constexpr const char* EVENT = "CRASH_EVENT";

// Runs in the child: starts the module and tracks numbered events for ever.
void ChildMain(const std::filesystem::path& dir, int firstId) {
    ModuleHarness h;
    h.rt.Log().SetCapture(false);
    h.rt->Static<Engine::StoreService>().OpenDirectory(dir);
    h.settingsFields["maxWaitForInstallParameters"] = 1000000;  // the attribution never comes
    h.Start();
    h.rt.Step();
    if (!AnalyticsModule::isInitialized()) _exit(4);
    for (int id = firstId;; ++id) {
        h.Tracker().SendWithScratch(EVENT, {{"id", id}, {"padding", std::string(size_t(id % 5) * 40, 'x')}});
        // The event's Save has returned: report it.
        ::Testing::Report(id);
        if (id % 3 == 0) h.rt.Step();
    }
}

// Forks the child, lets it report `reportsBeforeKill` events, waits a random few hundred
// microseconds more (the kill lands anywhere: in a save, between saves, in start-up), kills it.
::Testing::KilledChild RunAndKill(const std::filesystem::path& dir, int firstId, int reportsBeforeKill, int extraMicros) {
    return ::Testing::ForkAndKill([&] { ChildMain(dir, firstId); }, size_t(reportsBeforeKill),
                                  std::chrono::microseconds(extraMicros));
}

// The ids of the crash events in the stored queue, read as the next start would.
std::vector<int> StoredIds(const std::filesystem::path& dir, int& errors) {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    rt->Static<Engine::StoreService>().OpenDirectory(dir);
    auto queue = TrackEventCacheDataQueue::Load();
    std::vector<int> ids;
    for (size_t i = 0; i < queue->Count(); ++i) {
        const TrackEventCacheData& entry = queue->At(i);
        if (entry.eventName != EVENT) continue;
        ValueDictionary data = entry.GetEventData();
        const AnyValue* id = data.Find("id");
        const std::string* text = id ? id->Get<std::string>() : nullptr;
        if (!text) {
            ADD_FAILURE() << "a stored crash event without its id";
            continue;
        }
        ids.push_back(std::stoi(*text));
    }
    errors = rt.Log().Count(Engine::LogLevel::Error);
    return ids;
}

TEST(AnalyticsCrash, EveryEventSavedBeforeAKillIsInTheQueueAfterwards) {
    Engine::Testing::TempDirectory dir;
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<int> reported;
    int nextId = 0;
    int kills = 0;
    for (int round = 0; round < 24; ++round) {
        int reportsBeforeKill = std::uniform_int_distribution<int>(0, 12)(random);
        int extraMicros = std::uniform_int_distribution<int>(0, 3000)(random);
        ::Testing::KilledChild outcome = RunAndKill(dir.Path(), nextId, reportsBeforeKill, extraMicros);
        ASSERT_TRUE(outcome.killedBySignal) << "round " << round << "\n" << outcome.transcript;
        ++kills;
        for (int id : outcome.reports) reported.insert(id);
        if (!outcome.reports.empty()) nextId = outcome.reports.back() + 1;
        // The child may have saved one more event than it could report: skip past it.
        nextId += 1;

        int errors = 0;
        std::vector<int> stored = StoredIds(dir.Path(), errors);
        EXPECT_EQ(errors, 0) << "round " << round;
        std::set<int> storedSet(stored.begin(), stored.end());
        for (int id : reported) EXPECT_TRUE(storedSet.count(id)) << "event " << id << " lost in round " << round;
        EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end())) << "round " << round;
        EXPECT_EQ(storedSet.size(), stored.size()) << "an event was stored twice in round " << round;
    }
    EXPECT_EQ(kills, 24);
    EXPECT_GT(reported.size(), 20u);  // the rounds did track events, not only start up
}

}  // namespace
}  // namespace AnalyticsTesting
