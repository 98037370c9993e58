// The product-analytics SDK's HTTP form against knockoff-collector, over real HTTP on loopback:
// the records' shape, a collector that is down and comes back, a batch too large, a batch with
// invalid events, a request the endpoint refuses as a whole, failures on purpose, the outbox's
// bound, and quitting with uploads still in flight.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "platform/sdk/AnalyticsOutbox.h"
#include "tests/platform/sdk/CollectorProcess.h"
#include "tests/platform/sdk/HttpSdkFixture.h"

namespace Testing {
namespace {

using namespace std::chrono_literals;
using Engine::AnyValue;
using Engine::LogLevel;
using Engine::ValueDictionary;
using Json = nlohmann::json;

int64_t Ms(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::vector<std::string> Names(const std::vector<Json>& events) {
    std::vector<std::string> names;
    for (const Json& e : events) names.push_back(e.value("event_type", std::string("(none)")));
    return names;
}

std::vector<std::string> Sequence(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

// Waits (in real time) until CONDITION holds; false at the deadline.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = WAIT) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(HttpUpload, EventsRevenueAndUserPropertiesArriveInTheShapeTheServicesTake) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile())) << collector.Transcript();
    auto sdk = f.Make(f.Config(collector.Url()));
    sdk->Init("test-key-0001");
    sdk->SetUserId("player-4242");
    sdk->SetUserProperties({{"session", 3}, {"cohort_day", "2026-12-22"}});
    int64_t firstTime = Ms(f.rt.UtcNow());
    sdk->LogEvent("LEVEL_DONE", {{"level", 7}, {"perfect", true}, {"score", 12.5},
                                 {"note", "a \"quoted\"\nline ü"}, {"nothing", nullptr}});
    f.rt.AdvanceUtc(1500ms);
    sdk->ClearUserProperties();
    sdk->SetUserProperties({{"session", 4}});
    sdk->LogRevenue("coins_100", 2, 0.99);
    sdk->SetUserProperties({{"vip", true}});  // no event carries this change: an identify record does
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();

    std::vector<Json> events = collector.Events();
    ASSERT_EQ(Names(events), (std::vector<std::string>{"LEVEL_DONE", "revenue_amount", "$identify"}));
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> insertIds;
    for (const Json& e : events) {
        EXPECT_EQ(e["user_id"], "player-4242");
        EXPECT_EQ(e["device_id"], TEST_DEVICE);
        EXPECT_EQ(e["session_id"], sdk->SessionId());
        EXPECT_EQ(e["app_version"], TEST_VERSION);
        EXPECT_EQ(e["platform"], "Linux");
        EXPECT_EQ(e["os_name"], "linux");
        std::string insertId = e["insert_id"];
        EXPECT_TRUE(std::regex_match(insertId, uuid)) << insertId;
        insertIds.insert(insertId);
    }
    EXPECT_EQ(insertIds.size(), 3u);

    const Json& event = events[0];
    EXPECT_EQ(event["time"], firstTime);
    EXPECT_EQ(event["event_properties"], (Json{{"level", 7}, {"perfect", true}, {"score", 12.5},
                                               {"note", "a \"quoted\"\nline ü"}, {"nothing", nullptr}}));
    EXPECT_EQ(event["user_properties"], (Json{{"session", 3}, {"cohort_day", "2026-12-22"}}));

    const Json& revenue = events[1];
    EXPECT_EQ(revenue["time"], firstTime + 1500);
    EXPECT_DOUBLE_EQ(revenue["price"].get<double>(), 0.99);
    EXPECT_EQ(revenue["quantity"], 2);
    EXPECT_EQ(revenue["productId"], "coins_100");
    EXPECT_EQ(revenue["user_properties"], (Json{{"session", 4}}));

    EXPECT_EQ(events[2]["user_properties"], (Json{{"$set", {{"session", 4}, {"vip", true}}}}));
}

TEST(HttpUpload, ACollectorThatIsDownAndComesBackGetsEveryEventOnceInOrder) {
    HttpSdkFixture f;
    CollectorProcess first;
    ASSERT_TRUE(first.Start(f.OutFile())) << first.Transcript();
    int port = first.Port();
    std::string url = first.Url();
    ASSERT_TRUE(first.Stop());

    auto config = f.Config(url);
    config.batchSize = 5;
    config.flushIntervalSeconds = 0.05;
    auto sdk = f.Make(config);
    sdk->Init("test-key-0001");
    for (int i = 0; i < 12; ++i) sdk->LogEvent("E" + std::to_string(i), {{"n", i}});
    sdk->UploadEvents();
    ASSERT_TRUE(WaitFor([&] { return sdk->UploadStats().failures >= 2; })) << f.rt.CapturedLog();
    EXPECT_EQ(sdk->OutboxCount(), 12);
    EXPECT_GE(f.CountLog(LogLevel::Warning, "failed (Connection"), 2) << f.rt.CapturedLog();

    CollectorProcess second;
    ASSERT_TRUE(second.Start(f.OutFile(), port)) << second.Transcript();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    std::vector<Json> events = second.Events();
    EXPECT_EQ(Names(events), Sequence("E", 12));
    std::set<std::string> insertIds;
    for (const Json& e : events) insertIds.insert(e["insert_id"].get<std::string>());
    EXPECT_EQ(insertIds.size(), 12u);
    EXPECT_EQ(sdk->OutboxCount(), 0);
}

TEST(HttpUpload, ABatchTooLargeIsSplitUntilItFitsAndASingleEventTooLargeIsDropped) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile(), 0, {"--max-bytes", "2500"})) << collector.Transcript();
    auto config = f.Config(collector.Url());
    config.batchSize = 10;
    auto sdk = f.Make(config);
    sdk->Init("test-key-0001");
    std::vector<std::string> expected;
    for (int i = 0; i < 15; ++i) {
        std::string name = "E" + std::to_string(i);
        bool huge = i == 6;
        sdk->LogEvent(name, {{"padding", std::string(huge ? 4000 : 300, 'x')}});
        if (!huge) expected.push_back(name);
    }
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    EXPECT_EQ(Names(collector.Events()), expected);
    EXPECT_GE(sdk->UploadStats().splits, 1);
    EXPECT_EQ(sdk->UploadStats().refused, 1);
    EXPECT_EQ(f.CountLog(LogLevel::Error, "as too large (413); dropped it"), 1) << f.rt.CapturedLog();
}

TEST(HttpUpload, ABatchThatWasDueGoesOnAtOnceAfterASplitAndAfterAFailure) {
    struct Case {
        std::vector<std::string> collectorArgs;
        const char* what;
    } cases[] = {
        {{"--max-bytes", "1500"}, "413: one event fits a request"},
        {{"--fail-rate", "0.5", "--seed", "3"}, "429 and 503 at random"},
    };
    for (const Case& c : cases) {
        HttpSdkFixture f;
        CollectorProcess collector;
        ASSERT_TRUE(collector.Start(f.OutFile(), 0, c.collectorArgs)) << collector.Transcript();
        auto config = f.Config(collector.Url());
        config.batchSize = 4;
        config.flushIntervalSeconds = 3600;  // only a full batch goes, within a test
        auto sdk = f.Make(config);
        sdk->Init("test-key-0001");
        for (int i = 0; i < 4; ++i) sdk->LogEvent("E" + std::to_string(i), {{"padding", std::string(500, 'x')}});
        // No upload is asked for: the full batch alone makes them go, all of them.
        EXPECT_TRUE(WaitFor([&] { return collector.Events().size() == 4; }, std::chrono::seconds(20)))
            << c.what << "\n" << f.rt.CapturedLog();
        EXPECT_EQ(Names(collector.Events()), Sequence("E", 4)) << c.what;
    }
}

TEST(HttpUpload, ABatchWithInvalidEventsLosesOnlyTheEventsTheAnswerNames) {
    struct Case {
        std::vector<std::string> logged;  // "" is an event without a type, which the collector refuses
        std::vector<std::string> arrive;
        int refused;
    } cases[] = {
        {{"A", "", "B", "", "C"}, {"A", "B", "C"}, 2},
        {{"", "A"}, {"A"}, 1},
        {{"A", "B"}, {"A", "B"}, 0},
    };
    for (const Case& c : cases) {
        HttpSdkFixture f;
        CollectorProcess collector;
        ASSERT_TRUE(collector.Start(f.OutFile())) << collector.Transcript();
        auto sdk = f.Make(f.Config(collector.Url()));
        for (const std::string& name : c.logged) sdk->LogEvent(name, {});
        // Uploads begin with the key: all of them go in one batch, whose answer names the bad ones.
        ASSERT_TRUE(sdk->WaitUntilStored(WAIT));
        sdk->Init("test-key-0001");
        sdk->UploadEvents();
        ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
        EXPECT_EQ(Names(collector.Events()), c.arrive);
        EXPECT_EQ(sdk->UploadStats().refused, c.refused);
        EXPECT_EQ(f.CountLog(LogLevel::Warning, "(Request contains invalid events); dropped them"), c.refused ? 1 : 0)
            << f.rt.CapturedLog();
    }
}

TEST(HttpUpload, ARequestRefusedAsAWholeKeepsEveryEventUntilItIsTaken) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile(), 0, {"--api-key", "right-key-9999"})) << collector.Transcript();
    auto sdk = f.Make(f.Config(collector.Url()));
    sdk->Init("wrong-key-0000");
    for (int i = 0; i < 3; ++i) sdk->LogEvent("E" + std::to_string(i), {});
    sdk->UploadEvents();
    ASSERT_TRUE(WaitFor([&] { return sdk->UploadStats().failures >= 1; })) << f.rt.CapturedLog();
    // A refused key stops the uploads for the run: asking again sends nothing, the outbox stays.
    sdk->UploadEvents();
    EXPECT_FALSE(sdk->WaitUntilDelivered(std::chrono::milliseconds(300)));
    EXPECT_EQ(sdk->UploadStats().requests, 1);
    EXPECT_EQ(sdk->OutboxCount(), 3);
    EXPECT_TRUE(collector.Events().empty());
    EXPECT_EQ(f.CountLog(LogLevel::Error, "(400 Invalid API key); no more uploads this run, 3 events stay in the outbox"), 1)
        << f.rt.CapturedLog();

    sdk->Init("right-key-9999");
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    EXPECT_EQ(Names(collector.Events()), Sequence("E", 3));
    // Neither key ever reaches the log in full.
    EXPECT_FALSE(f.rt.LogContains("right-key")) << f.rt.CapturedLog();
    EXPECT_FALSE(f.rt.LogContains("wrong-key")) << f.rt.CapturedLog();
    EXPECT_TRUE(f.rt.LogContains("(API key …999)")) << f.rt.CapturedLog();
}

TEST(HttpUpload, AnswersOfTooManyRequestsAndUnavailableAreWaitedOutWithNothingLostOrRepeated) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile(), 0, {"--fail-rate", "0.5", "--seed", "7"})) << collector.Transcript();
    auto config = f.Config(collector.Url());
    config.batchSize = 3;
    config.flushIntervalSeconds = 0.05;
    auto sdk = f.Make(config);
    sdk->Init("test-key-0001");
    for (int i = 0; i < 20; ++i) sdk->LogEvent("E" + std::to_string(i), {});
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    EXPECT_EQ(Names(collector.Events()), Sequence("E", 20));
    EXPECT_GE(sdk->UploadStats().failures, 1);
    EXPECT_GE(f.CountLog(LogLevel::Warning, "answer 429") + f.CountLog(LogLevel::Warning, "answer 503"), 1)
        << f.rt.CapturedLog();
}

TEST(HttpUpload, TheOutboxBoundDropsTheOldestWithOneWarningSayingHowMany) {
    HttpSdkFixture f;
    auto config = f.Config(UnreachableUrl());
    config.outboxMaxRecords = 10;
    {
        auto sdk = f.Make(config);  // no key yet: nothing is sent, the outbox only fills
        for (int i = 0; i < 25; ++i) sdk->LogEvent(fmt::format("E{:02}", i), {});
        ASSERT_TRUE(sdk->WaitUntilStored(WAIT));
        f.rt.Step();  // the warning is written on the main thread
        EXPECT_EQ(sdk->OutboxCount(), 10);
    }
    EXPECT_EQ(f.CountLog(LogLevel::Warning, "Product analytics outbox"), 1) << f.rt.CapturedLog();
    EXPECT_EQ(f.CountLog(LogLevel::Warning, "over its bound of 10 events / 20.0 MB; dropped the 15 oldest events"), 1)
        << f.rt.CapturedLog();

    // A later launch with a smaller bound drops at once, with one line again.
    f.rt.Log().ClearCaptured();
    config.outboxMaxRecords = 4;
    { auto sdk = f.Make(config); }
    EXPECT_EQ(f.CountLog(LogLevel::Warning, "over its bound of 4 events / 20.0 MB; dropped the 6 oldest events"), 1)
        << f.rt.CapturedLog();
    Engine::AnalyticsOutbox outbox(f.OutboxFile(), f.rt.Log(), 100, 1 << 20);
    std::vector<std::string> left;
    for (const auto& row : outbox.Oldest(100)) left.push_back(Json::parse(row.record)["event_type"]);
    EXPECT_EQ(left, (std::vector<std::string>{"E21", "E22", "E23", "E24"}));
}

TEST(HttpUpload, QuittingWaitsAtMostItsBoundAndTheNextLaunchSendsWhatWasLeft) {
    HttpSdkFixture f;
    CollectorProcess slow;
    ASSERT_TRUE(slow.Start(f.OutFile(), 0, {"--slow-ms", "30000"})) << slow.Transcript();
    auto config = f.Config(slow.Url());
    config.quitWaitSeconds = 0.5;
    {
        auto sdk = f.Make(config);
        sdk->Init("test-key-0001");
        for (int i = 0; i < 3; ++i) sdk->LogEvent("E" + std::to_string(i), {});
        sdk->UploadEvents();
        auto start = std::chrono::steady_clock::now();
        sdk->Shutdown();
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Well below the collector's 30 s, with room for a loaded machine.
        EXPECT_LT(waited, 5.0);
        EXPECT_GE(waited, 0.4);
        EXPECT_EQ(sdk->OutboxCount(), 3);
        EXPECT_TRUE(f.rt.LogContains("3 events wait in the outbox for the next launch")) << f.rt.CapturedLog();
    }
    CollectorProcess fast;
    std::string out = (f.dir.Path() / "second.jsonl").string();
    ASSERT_TRUE(fast.Start(out)) << fast.Transcript();
    auto next = f.Make(f.Config(fast.Url()));
    next->Init("test-key-0001");
    next->UploadEvents();
    ASSERT_TRUE(next->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    EXPECT_EQ(Names(fast.Events()), Sequence("E", 3));
}

TEST(HttpUpload, AFullBatchGoesAtOnceAndASmallerOneAtTheFlushInterval) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile())) << collector.Transcript();
    auto config = f.Config(collector.Url());
    config.batchSize = 4;
    config.flushIntervalSeconds = 3600;  // never, within a test
    auto sdk = f.Make(config);
    sdk->Init("test-key-0001");
    for (int i = 0; i < 6; ++i) sdk->LogEvent("E" + std::to_string(i), {});
    ASSERT_TRUE(WaitFor([&] { return collector.Events().size() >= 4; })) << f.rt.CapturedLog();
    std::this_thread::sleep_for(300ms);  // the two left wait for the interval, not for this test
    EXPECT_EQ(Names(collector.Events()), Sequence("E", 4));
    EXPECT_EQ(sdk->OutboxCount(), 2);
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    EXPECT_EQ(Names(collector.Events()), Sequence("E", 6));

    HttpSdkFixture g;
    CollectorProcess other;
    ASSERT_TRUE(other.Start(g.OutFile())) << other.Transcript();
    auto timed = g.Config(other.Url());
    timed.flushIntervalSeconds = 0.2;
    auto timedSdk = g.Make(timed);
    timedSdk->Init("test-key-0001");
    timedSdk->LogEvent("ALONE", {});
    ASSERT_TRUE(WaitFor([&] { return other.Events().size() == 1; })) << g.rt.CapturedLog();
}

}  // namespace
}  // namespace Testing
