// A queued event survives the process being killed at any moment. A child process starts the
// module on an SQLite store, tracks numbered events while install parameters wait (so each one
// is enqueued and saved), and reports each number once its save has returned. The parent kills
// it with SIGKILL at a random moment, over and over on the same store; afterwards every
// reported event is in the stored queue, in order.

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "modules/analytics/TrackEventCacheDataQueue.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"
#include "tests/platform/store/TempDirectory.h"

namespace AnalyticsTesting {
namespace {

constexpr const char* EVENT = "CRASH_EVENT";

[[noreturn]] void ChildMain(const std::filesystem::path& dir, int fd, int firstId) {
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
        if (write(fd, &id, sizeof id) != sizeof id) _exit(3);
        if (id % 3 == 0) h.rt.Step();
    }
}

struct Outcome {
    std::vector<int> reported;
    bool killed = false;
};

// Forks the child, lets it report `reportsBeforeKill` events, waits a random few hundred
// microseconds more (the kill lands anywhere: in a save, between saves, in start-up), kills it.
Outcome RunAndKill(const std::filesystem::path& dir, int firstId, int reportsBeforeKill, int extraMicros) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        ChildMain(dir, fds[1], firstId);
    }
    close(fds[1]);
    Outcome outcome;
    int value = 0;
    while (int(outcome.reported.size()) < reportsBeforeKill && read(fds[0], &value, sizeof value) == sizeof value)
        outcome.reported.push_back(value);
    usleep(useconds_t(extraMicros));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(fds[0], &value, sizeof value) == sizeof value) outcome.reported.push_back(value);
    close(fds[0]);
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return outcome;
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
        Outcome outcome = RunAndKill(dir.Path(), nextId, reportsBeforeKill, extraMicros);
        ASSERT_TRUE(outcome.killed) << "round " << round;
        ++kills;
        for (int id : outcome.reported) reported.insert(id);
        if (!outcome.reported.empty()) nextId = outcome.reported.back() + 1;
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
