// The analytics module over the product-analytics SDK that uploads, against knockoff-collector
// on loopback: a launch's events arrive in the order the module sent them, with the session,
// user and device ids that tie them together, and the next launch continues the same user.

#include <gtest/gtest.h>

#include "platform/device/Device.h"
#include "platform/sdk/HttpProductAnalyticsInstall.h"
#include "platform/sdk/HttpProductAnalyticsSdk.h"
#include "platform/sdk/Sdks.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"
#include "tests/platform/sdk/CollectorProcess.h"
#include "tests/platform/store/TempDirectory.h"

namespace AnalyticsTesting {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Names(const std::vector<nlohmann::json>& events) {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e["event_type"]);
    return names;
}

// One launch: the module starts over the HTTP SDK, the test tracker sends one event, the
// program quits. The device id is returned.
std::string Launch(const std::filesystem::path& dir, const std::string& url, std::chrono::system_clock::time_point now) {
    ModuleHarness h;
    h.rt.SetUtcNow(now);
    h.rt->Static<Engine::StoreService>().OpenDirectory(dir / "data");
    h.settingsFields["enableAdjustAndroid"] = false;  // no wait for install parameters
    h.settingsFields["amplitudeApiKey"] = "module-test-key-0001";
    Engine::HttpUploadConfig config;
    config.endpoint = url;
    config.outboxFile = dir / "data" / Engine::ANALYTICS_OUTBOX_FILE;
    config.quitWaitSeconds = 60;  // this test is about what arrives; the bound is tested with the SDK
    EXPECT_TRUE(Engine::InstallHttpProductAnalytics(*h.rt, config));
    h.WriteSettings();
    AnalyticsModule::Initialize("player-4242");
    EXPECT_TRUE(StepUntil(h.rt, [&] { return h.Running(); }));
    h.Tracker().SendWithScratch("TEST_EVENT", {{"n", 1}});
    h.rt.Step();
    h.rt->Quit();
    return h.rt->Static<Engine::Device>().DeviceIdentifier();
}

TEST(AnalyticsHttpDelivery, ALaunchsEventsArriveInOrderWithTheirSessionAndUserIds) {
    Engine::Testing::TempDirectory dir;
    Testing::CollectorProcess collector;
    ASSERT_TRUE(collector.Start((dir.Path() / "events.jsonl").string())) << collector.Transcript();

    auto firstStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 22} + 12h;
    std::string device = Launch(dir.Path(), collector.Url(), firstStart);
    auto first = collector.Events();
    ASSERT_EQ(Names(first), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED", "TEST_EVENT",
                                                      "LAUNCH_SESSION_COMPLETED"}));
    int64_t firstSession = first[0]["session_id"];
    for (const auto& e : first) {
        EXPECT_EQ(e["user_id"], "player-4242") << e.dump();
        EXPECT_EQ(e["device_id"], device) << e.dump();
        EXPECT_EQ(e["session_id"], firstSession) << e.dump();
        EXPECT_EQ(e["user_properties"]["uuid"], device) << e.dump();
        EXPECT_EQ(e["user_properties"]["session"], 1) << e.dump();
    }
    EXPECT_EQ(first[1]["event_properties"]["session_during_day"], 1);
    EXPECT_EQ(first[2]["event_properties"]["n"], 1);

    std::string again = Launch(dir.Path(), collector.Url(), firstStart + 2h);
    EXPECT_EQ(again, device);
    auto all = collector.Events();
    ASSERT_EQ(all.size(), 7u) << Names(all).size();
    std::vector<nlohmann::json> second(all.begin() + 4, all.end());
    EXPECT_EQ(Names(second), (std::vector<std::string>{"LAUNCH_SESSION_STARTED", "TEST_EVENT", "LAUNCH_SESSION_COMPLETED"}));
    int64_t secondSession = second[0]["session_id"];
    EXPECT_GT(secondSession, firstSession);
    for (const auto& e : second) {
        EXPECT_EQ(e["user_id"], "player-4242");
        EXPECT_EQ(e["device_id"], device);
        EXPECT_EQ(e["session_id"], secondSession);
        EXPECT_EQ(e["user_properties"]["session"], 2);
    }
}

int64_t Ms(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// A launch whose event waits for install parameters (which a desktop build never gets) while
// the clock moves on, and which ends without quitting (killed): its session stays open.
void HeldLaunch(const std::filesystem::path& dir, const std::string& url, std::chrono::system_clock::time_point now) {
    ModuleHarness h;
    h.rt.SetUtcNow(now);
    h.rt->Static<Engine::StoreService>().OpenDirectory(dir / "data");
    h.settingsFields["amplitudeApiKey"] = "module-test-key-0001";
    h.settingsFields["maxWaitForInstallParameters"] = 2;
    Engine::HttpUploadConfig config;
    config.endpoint = url;
    config.outboxFile = dir / "data" / Engine::ANALYTICS_OUTBOX_FILE;
    config.quitWaitSeconds = 60;
    EXPECT_TRUE(Engine::InstallHttpProductAnalytics(*h.rt, config));
    h.WriteSettings();
    AnalyticsModule::Initialize("player-4242");
    EXPECT_TRUE(StepUntil(h.rt, [&] { return AnalyticsModule::isInitialized(); }));
    h.Tracker().SendWithScratch("HELD_EVENT", {{"n", 1}});
    h.rt.AdvanceUtc(std::chrono::seconds(10));
    EXPECT_TRUE(StepUntil(h.rt, [&] { return h.Running() && h.Module().pendingQueue().Count() == 0; }));
    h.rt.Step();
    auto* sdk = dynamic_cast<Engine::HttpProductAnalyticsSdk*>(&h.rt->Static<Engine::Sdks>().ProductAnalytics());
    ASSERT_TRUE(sdk);
    EXPECT_TRUE(sdk->WaitUntilDelivered(std::chrono::seconds(60))) << h.rt.CapturedLog();
}

TEST(AnalyticsHttpDelivery, HeldEventsKeepTheirTimeAndASessionClosedByTheNextLaunchKeepsItsId) {
    Engine::Testing::TempDirectory dir;
    Testing::CollectorProcess collector;
    ASSERT_TRUE(collector.Start((dir.Path() / "events.jsonl").string(), 0, {"--api-key", "module-test-key-0001"}))
        << collector.Transcript();
    auto start = std::chrono::sys_days{std::chrono::year{2026} / 12 / 22} + 12h;
    HeldLaunch(dir.Path(), collector.Url(), start);
    auto first = collector.Events();
    ASSERT_EQ(Names(first), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED", "HELD_EVENT"}))
        << collector.Transcript();
    int64_t firstSession = first[0]["session_id"];
    EXPECT_EQ(firstSession, Ms(start));
    // Released 10 s later, stamped when it happened.
    for (const auto& e : first) {
        EXPECT_EQ(e["time"], Ms(start)) << e.dump();
        EXPECT_EQ(e["session_id"], firstSession) << e.dump();
    }

    auto next = start + 2h;
    Launch(dir.Path(), collector.Url(), next);
    auto all = collector.Events();
    ASSERT_GE(all.size(), 4u);
    std::vector<nlohmann::json> second(all.begin() + 3, all.end());
    ASSERT_EQ(Names(second), (std::vector<std::string>{"LAUNCH_SESSION_COMPLETED", "LAUNCH_SESSION_STARTED", "TEST_EVENT",
                                                       "LAUNCH_SESSION_COMPLETED"}));
    // The first session, closed by this launch, keeps its own id; the rest are this launch's.
    EXPECT_EQ(second[0]["session_id"], firstSession) << second[0].dump();
    EXPECT_EQ(second[1]["session_id"], Ms(next)) << second[1].dump();
    EXPECT_EQ(second[3]["session_id"], Ms(next)) << second[3].dump();
}

}  // namespace
}  // namespace AnalyticsTesting
