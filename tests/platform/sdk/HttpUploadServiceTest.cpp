// The uploader keeping to the documented service's rules, on loopback: no key, no upload; a key
// refused for good; the rate per device (a backlog drains without a 429, a 429 is answered by a
// pause); answers that are not the service's keep the batch; silenced devices and events; float
// values as written; cleared user properties unset one by one.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "tests/platform/sdk/CollectorProcess.h"
#include "tests/platform/sdk/HttpSdkFixture.h"

namespace Testing {
namespace {

using namespace std::chrono_literals;
using Engine::LogLevel;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* KEY = "service-key-0001";

std::string Accepted(size_t n) {
    return Json{{"code", 200}, {"events_ingested", n}, {"payload_size_bytes", 1}, {"server_upload_time", 1}}.dump();
}

// An endpoint that gives the answers it is told, in order (then takes everything), and keeps
// what it was sent.
class ScriptedEndpoint {
public:
    struct Reply {
        int status;
        std::string body;  // empty with 200: the service's acceptance
        std::string retryAfter;
    };
    struct Received {
        Json body;
        Clock::time_point at;
    };

    explicit ScriptedEndpoint(std::vector<Reply> script) : m_script(script.begin(), script.end()) {
        m_server.Post("/2/httpapi", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            Json body = Json::parse(request.body, nullptr, false);
            m_received.push_back({body, Clock::now()});
            Reply reply{200, "", ""};
            if (!m_script.empty()) {
                reply = m_script.front();
                m_script.pop_front();
            }
            response.status = reply.status;
            size_t n = body.is_object() && body["events"].is_array() ? body["events"].size() : 0;
            response.set_content(reply.body.empty() && reply.status == 200 ? Accepted(n) : reply.body, "application/json");
            if (!reply.retryAfter.empty()) response.set_header("Retry-After", reply.retryAfter);
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ScriptedEndpoint() {
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/2/httpapi"; }
    std::vector<Received> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // The event types of every request, in order.
    std::vector<std::vector<std::string>> Batches() const {
        std::vector<std::vector<std::string>> out;
        for (const Received& r : Requests()) {
            auto& names = out.emplace_back();
            for (const Json& e : r.body["events"]) names.push_back(e["event_type"]);
        }
        return out;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::deque<Reply> m_script;
    std::vector<Received> m_received;
};

std::vector<std::string> Sequence(const std::string& prefix, int from, int count) {
    std::vector<std::string> names;
    for (int i = from; i < from + count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

void LogEvents(Engine::HttpProductAnalyticsSdk& sdk, int count, const std::string& prefix = "E") {
    for (int i = 0; i < count; ++i) sdk.LogEvent(prefix + std::to_string(i), {});
}

TEST(HttpUploadService, WithoutAKeyNothingIsSentAndOneLineSaysSoUntilAKeyComes) {
    HttpSdkFixture f;
    ScriptedEndpoint endpoint({});
    auto sdk = f.Make(f.Config(endpoint.Url()));
    sdk->Init("");
    LogEvents(*sdk, 3);
    sdk->UploadEvents();
    sdk->Init("");
    sdk->UploadEvents();
    EXPECT_FALSE(sdk->WaitUntilDelivered(300ms));
    EXPECT_TRUE(endpoint.Requests().empty());
    EXPECT_EQ(sdk->OutboxCount(), 3);
    EXPECT_EQ(f.CountLog(LogLevel::Warning, "Product analytics upload: no API key"), 1) << f.rt.CapturedLog();

    sdk->Init(KEY);
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    ASSERT_EQ(endpoint.Requests().size(), 1u);
    EXPECT_EQ(endpoint.Requests()[0].body["api_key"], KEY);
}

TEST(HttpUploadService, TheCommandLinesOrEnvironmentsKeyGoesBeforeTheSettings) {
    HttpSdkFixture f;
    ScriptedEndpoint endpoint({});
    auto config = f.Config(endpoint.Url());
    config.apiKey = "flag-key-0001";
    auto sdk = f.Make(config);
    sdk->Init("settings-key-0001");
    LogEvents(*sdk, 1);
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    ASSERT_EQ(endpoint.Requests().size(), 1u);
    EXPECT_EQ(endpoint.Requests()[0].body["api_key"], "flag-key-0001");
    EXPECT_TRUE(f.rt.LogContains("(API key …001)")) << f.rt.CapturedLog();
}

TEST(HttpUploadService, AnswersThatAreNotAnAcceptanceOrNameWhatToDropAreHandledAsTheServiceMeansThem) {
    const std::string missingKey = R"({"code":400,"error":"Request missing required field","missing_field":"api_key"})";
    struct Case {
        const char* what;
        ScriptedEndpoint::Reply first;
        std::vector<std::vector<std::string>> batches;  // what each request held
        int64_t refused;
        const char* logged;  // a warning fragment, once
    } cases[] = {
        {"a 200 that is not the service's JSON", {200, "OK", ""}, {{"E0", "E1", "E2"}, {"E0", "E1", "E2"}}, 0,
         "answer 200 that is not the endpoint's: OK; the events are kept"},
        {"a 200 whose JSON is another's", {200, R"({"ok":true})", ""}, {{"E0", "E1", "E2"}, {"E0", "E1", "E2"}}, 0,
         "answer 200 that is not the endpoint's"},
        {"a request-level 400", {400, missingKey, ""}, {{"E0", "E1", "E2"}, {"E0", "E1", "E2"}}, 0,
         "answer 400: Request missing required field"},
        {"a silenced device", {400, R"({"code":400,"error":"Silenced","silenced_devices":["device-0001"]})", ""},
         {{"E0", "E1", "E2"}}, 3, "refused 3 of 3 events (Silenced)"},
        {"a silenced event", {400, R"({"code":400,"error":"Silenced","silenced_events":[1]})", ""},
         {{"E0", "E1", "E2"}, {"E0", "E2"}}, 1, "refused 1 of 3 events (Silenced)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpSdkFixture f;
        ScriptedEndpoint endpoint({c.first});
        auto sdk = f.Make(f.Config(endpoint.Url()));
        sdk->Init(KEY);
        LogEvents(*sdk, 3);
        sdk->UploadEvents();
        ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
        EXPECT_EQ(endpoint.Batches(), c.batches);
        EXPECT_EQ(sdk->UploadStats().refused, c.refused);
        EXPECT_EQ(f.CountLog(LogLevel::Warning, c.logged), 1) << f.rt.CapturedLog();
    }
}

TEST(HttpUploadService, A429PausesTheDeviceForTheSettingOrForWhatRetryAfterSays) {
    struct Case {
        const char* what;
        double pauseSetting;
        std::string retryAfter;
        double expectedPause;
    } cases[] = {
        {"no Retry-After: the setting", 0.4, "", 0.4},
        {"Retry-After over the setting", 600, "1", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpSdkFixture f;
        ScriptedEndpoint endpoint({{429, R"({"code":429,"error":"Too many requests for some devices and users"})", c.retryAfter}});
        auto config = f.Config(endpoint.Url());
        config.throttlePauseSeconds = c.pauseSetting;
        auto sdk = f.Make(config);
        sdk->Init(KEY);
        LogEvents(*sdk, 2);
        sdk->UploadEvents();
        ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
        auto requests = endpoint.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_GE(std::chrono::duration<double>(requests[1].at - requests[0].at).count(), c.expectedPause * 0.95);
        EXPECT_EQ(f.CountLog(LogLevel::Warning, fmt::format("next try in {:.1f} s", c.expectedPause)), 1)
            << f.rt.CapturedLog();
        EXPECT_EQ(sdk->UploadStats().throttled, 1);
    }
    // The documented advice is the default.
    EXPECT_EQ(Engine::HttpUploadConfig{}.throttlePauseSeconds, 30);
    EXPECT_EQ(Engine::HttpUploadConfig{}.eventsPerSecondPerDevice, 30);
}

TEST(HttpUploadService, ThrottledByTheCollectorTheDeviceWaitsAndNothingIsLostOrRepeated) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile(), 0, {"--api-key", KEY, "--enforce-rate", "--events-per-second", "10"}))
        << collector.Transcript();
    auto config = f.Config(collector.Url());
    config.batchSize = 10;  // unpaced (the fixture's rate): the second request comes too soon
    config.throttlePauseSeconds = 1;
    auto sdk = f.Make(config);
    sdk->Init(KEY);
    LogEvents(*sdk, 30);
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    std::vector<std::string> names;
    for (const Json& e : collector.Events()) names.push_back(e["event_type"]);
    EXPECT_EQ(names, Sequence("E", 0, 30));
    EXPECT_GE(sdk->UploadStats().throttled, 1);
    EXPECT_GE(f.CountLog(LogLevel::Warning, "throttled (answer 429: Too many requests for some devices and users)"), 1)
        << f.rt.CapturedLog();
}

TEST(HttpUploadService, ABacklogOf600EventsDrainsWithinTheRateWithoutA429) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile(), 0, {"--api-key", KEY, "--enforce-rate", "--quiet"})) << collector.Transcript();
    auto config = f.Config(collector.Url());
    config.eventsPerSecondPerDevice = 30;  // the documented rate, and the default
    config.batchSize = 2000;               // the documented maximum: the rate still bounds a request
    auto sdk = f.Make(config);
    // A long offline spell: the events wait in the outbox before there is a key.
    sdk->Init("");
    LogEvents(*sdk, 600);
    ASSERT_TRUE(sdk->WaitUntilStored(WAIT));
    auto start = Clock::now();
    sdk->Init(KEY);
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT * 2)) << f.rt.CapturedLog();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<std::string> names;
    for (const Json& e : collector.Events()) names.push_back(e["event_type"]);
    EXPECT_EQ(names, Sequence("E", 0, 600));
    EXPECT_EQ(sdk->UploadStats().throttled, 0) << f.rt.CapturedLog();
    EXPECT_EQ(sdk->UploadStats().requests, 20);
    // 20 requests of 30, each after the one before is within the rate: at least 19 s.
    EXPECT_GE(seconds, 19.0);
    ASSERT_TRUE(collector.Stop());
    EXPECT_NE(collector.Transcript().find("0 throttled"), std::string::npos) << collector.Transcript();
}

TEST(HttpUploadService, FloatsGoOutAsWrittenAndClearedUserPropertiesAreUnsetOneByOne) {
    HttpSdkFixture f;
    CollectorProcess collector;
    ASSERT_TRUE(collector.Start(f.OutFile(), 0, {"--api-key", KEY})) << collector.Transcript();
    auto sdk = f.Make(f.Config(collector.Url()));
    sdk->Init(KEY);
    sdk->SetUserProperties({{"level", 3}, {"name", "x"}});
    sdk->LogEvent("MEASURED", {{"price", 4.99f}, {"duration", Engine::FloatAsWritten(130.19823f)}});
    sdk->LogRevenue("coins", 1, Engine::FloatAsWritten(4.99f));
    sdk->ClearUserProperties();
    sdk->UploadEvents();
    ASSERT_TRUE(sdk->WaitUntilDelivered(WAIT)) << f.rt.CapturedLog();
    auto events = collector.Events();
    ASSERT_EQ(events.size(), 3u) << collector.Transcript();
    std::string text;
    for (const Json& e : events) text += e.dump() + "\n";
    EXPECT_NE(text.find("\"price\":4.99,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"duration\":130.19823"), std::string::npos) << text;
    EXPECT_EQ(text.find("4.98999"), std::string::npos) << text;
    EXPECT_EQ(text.find("130.198226"), std::string::npos) << text;
    EXPECT_EQ(events[1]["price"], 4.99);
    EXPECT_EQ(events[2]["event_type"], "$identify");
    EXPECT_EQ(events[2]["user_properties"], (Json{{"$unset", {{"level", "-"}, {"name", "-"}}}}));
    EXPECT_EQ(text.find("$clearAll"), std::string::npos);
}

TEST(FloatAsWritten, GivesTheDoubleOfTheFloatsShortestText) {
    struct Case {
        float in;
        double out;
    } cases[] = {{4.99f, 4.99}, {130.19823f, 130.19823}, {0.1f, 0.1}, {1e-7f, 1e-7}, {-2.5f, -2.5}, {16777216.0f, 16777216.0}};
    for (const Case& c : cases) EXPECT_EQ(Engine::FloatAsWritten(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace Testing
