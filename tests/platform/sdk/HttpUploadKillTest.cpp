// No event the SDK has stored is lost when the process is killed, and none reaches the
// collector twice. A child process logs numbered events and reports each number once the
// outbox holds it, while its uploads run against a collector that fails a fifth of its
// requests and answers late; the parent kills it with SIGKILL at a random moment (in a commit,
// in a request, between the two, in start-up), over and over on the same outbox. A last launch
// that is not killed sends what is left. Afterwards the collector holds every reported number
// exactly once: resent records carry the insert_id they were stored with, so the collector
// drops the second copy.

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "tests/platform/sdk/CollectorProcess.h"
#include "tests/platform/sdk/HttpSdkFixture.h"

namespace Testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* EVENT = "KILL_EVENT";

Engine::HttpUploadConfig KillConfig(HttpSdkRuntime& f, const std::filesystem::path& outbox, const std::string& url) {
    Engine::HttpUploadConfig config = f.Config(url, outbox);
    config.batchSize = 4;
    config.flushIntervalSeconds = 0.02;
    config.backoffInitialSeconds = 0.02;
    config.backoffMaxSeconds = 0.1;
    return config;
}

// Runs in the child: logs numbered events for ever, reporting each once it is stored.
void ChildMain(const std::filesystem::path& outbox, const std::string& url, int firstId) {
    HttpSdkRuntime f;
    f.rt.Log().SetCapture(false);
    auto sdk = f.Make(KillConfig(f, outbox, url));
    if (!sdk) _exit(4);
    sdk->Init("kill-test-key-0001");
    for (int id = firstId;; ++id) {
        sdk->LogEvent(EVENT, {{"id", id}});
        if (!sdk->WaitUntilStored(WAIT)) _exit(3);
        Report(id);
        if (id % 5 == 0) sdk->UploadEvents();
        if (id % 3 == 0) std::this_thread::sleep_for(300us);  // uploads run between events too
    }
}

TEST(HttpUploadKill, NoStoredEventIsLostAndNoneArrivesTwice) {
    Engine::Testing::TempDirectory dir;
    std::filesystem::path outbox = dir.Path() / "outbox.db";
    std::string out = (dir.Path() / "events.jsonl").string();
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(out, 0, {"--fail-rate", "0.2", "--slow-ms", "3", "--quiet"})) << collector.Transcript();

    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<int> reported;
    int nextId = 0;
    for (int round = 0; round < 20; ++round) {
        int reportsBeforeKill = std::uniform_int_distribution<int>(0, 30)(random);
        int extraMicros = std::uniform_int_distribution<int>(0, 20000)(random);
        KilledChild outcome = ForkAndKill([&] { ChildMain(outbox, collector.Url(), nextId); }, size_t(reportsBeforeKill),
                                          std::chrono::microseconds(extraMicros));
        ASSERT_TRUE(outcome.killedBySignal) << "round " << round << "\n" << outcome.transcript;
        for (int id : outcome.reports) reported.insert(id);
        if (!outcome.reports.empty()) nextId = outcome.reports.back() + 1;
        // The child may have stored one more event than it could report: its number is not reused.
        nextId += 1;
    }

    // A launch that is not killed sends what the others left.
    {
        HttpSdkFixture f;
        Engine::HttpUploadConfig config = KillConfig(f, outbox, collector.Url());
        config.batchSize = 100;
        auto sdk = f.Make(config);
        ASSERT_TRUE(sdk);
        sdk->Init("kill-test-key-0001");
        sdk->UploadEvents();
        ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
        EXPECT_EQ(sdk->OutboxCount(), 0);
    }

    std::map<int, int> arrived;
    std::set<std::string> insertIds;
    for (const Json& event : collector.Events()) {
        ASSERT_TRUE(event.is_object());
        ASSERT_EQ(event["event_type"], EVENT);
        arrived[event["event_properties"]["id"].get<int>()]++;
        EXPECT_TRUE(insertIds.insert(event["insert_id"].get<std::string>()).second) << event.dump();
    }
    for (int id : reported) EXPECT_EQ(arrived[id], 1) << "event " << id;
    for (const auto& [id, count] : arrived) {
        EXPECT_EQ(count, 1) << "event " << id << " arrived " << count << " times";
        EXPECT_LT(id, nextId) << "an event no child logged";
    }
    EXPECT_GT(reported.size(), 50u);  // the rounds did log events, not only start up
}

}  // namespace
}  // namespace Testing
