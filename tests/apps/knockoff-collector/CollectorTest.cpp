// knockoff-collector's answers, in process over real HTTP on loopback: what it takes, what it
// refuses and why, what it drops as a repeat, also after a restart on the same output file, how
// it throttles, and how it holds against slow, idle and oversized connections.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "apps/knockoff-collector/Collector.h"
#include "tests/platform/store/TempDirectory.h"

namespace {

using Json = nlohmann::json;

constexpr int64_t TIME_MS = 1767225600000;  // 2026-01-01

Json Event(const std::string& type, const std::string& insertId) {
    return Json{{"event_type", type}, {"device_id", "device-0001"}, {"time", TIME_MS}, {"insert_id", insertId}};
}

// A file that cannot be opened gives an empty list. A line that is not whole JSON throws and fails
// the test, so a torn write does not go unnoticed.
std::vector<Json> Lines(const std::string& file) {
    std::vector<Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) out.push_back(Json::parse(line));
    return out;
}

// The client is declared after the server, so it is destroyed first and its connection does not
// outlive the server.
struct Running {
    Collector::Server server;
    std::unique_ptr<httplib::Client> client;
    explicit Running(Collector::Options options) : server(std::move(options)) {
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(server.Start(error)) << error;
        // Made after Start, as the port is chosen by the system and not known before.
        client = std::make_unique<httplib::Client>("127.0.0.1", server.Port());
    }
    httplib::Result Post(const std::string& body) { return client->Post(Collector::UPLOAD_PATH, body, "application/json"); }
};

// Port 0 asks the system for a free port, so parallel tests do not collide. The body limit of 4096
// is small enough for the 5000-character event type below to pass it.
Collector::Options Quiet(const std::string& out) {
    Collector::Options options;
    options.port = 0;
    options.out = out;
    options.quiet = true;
    options.maxBodyBytes = 4096;
    options.apiKey = "key-0001";
    return options;
}

TEST(Collector, AnswersEachKindOfUploadAsTheServicesDo) {
    Json deep = Json::array();
    for (int i = 0; i < 40; ++i) deep = Json::array({deep});
    Json deepEvent = Event("DEEP", "d1");
    deepEvent["event_properties"] = {{"x", deep}};
    struct Case {
        std::string body;
        int status;
        Json expected;  // members the answer must hold
    } cases[] = {
        {"not json", 400, {{"error", "Invalid JSON request body"}}},
        {Json{{"events", {Event("A", "a1")}}}.dump(), 400, {{"missing_field", "api_key"}}},
        {Json{{"api_key", "other"}, {"events", {Event("A", "a1")}}}.dump(), 400, {{"error", "Invalid API key"}}},
        {Json{{"api_key", "key-0001"}, {"events", Json::array()}}.dump(), 400, {{"missing_field", "events"}}},
        {Json{{"api_key", "key-0001"},
              {"events", {Event("A", "a1"), Json{{"device_id", "device-0001"}}, Json{{"event_type", "B"}},
                          Json{{"event_type", "C"}, {"user_id", "abc"}, {"time", "soon"}}}}}
             .dump(),
         400,
         {{"events_with_missing_fields", {{"device_id", {2}}, {"event_type", {1}}}},
          {"events_with_invalid_fields", {{"time", {3}}, {"user_id", {3}}}}}},
        {Json{{"api_key", "key-0001"}, {"events", {deepEvent}}}.dump(), 400,
         {{"events_with_invalid_fields", {{"event", {0}}}}}},
        {Json{{"api_key", "key-0001"}, {"events", {Event(std::string(5000, 'x'), "big")}}}.dump(), 413,
         {{"error", "Payload too large"}}},
        {Json{{"api_key", "key-0001"}, {"events", {Event("A", "a1"), Event("B", "b1")}}}.dump(), 200,
         {{"events_ingested", 2}}},
    };
    Engine::Testing::TempDirectory dir;
    std::string out = (dir.Path() / "events.jsonl").string();
    Running collector(Quiet(out));
    for (const Case& c : cases) {
        auto result = collector.Post(c.body);
        ASSERT_TRUE(result) << c.body.substr(0, 80);
        EXPECT_EQ(result->status, c.status) << c.body.substr(0, 80) << "\n" << result->body;
        Json answer = Json::parse(result->body, nullptr, false);
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(answer[key], value) << key << " of " << result->body;
    }
    // Only the one batch that was taken is written, in order.
    auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Event("A", "a1"));
    EXPECT_EQ(lines[1], Event("B", "b1"));
}

TEST(Collector, DropsRepeatedInsertIdsAlsoAfterARestartOnTheSameFile) {
    Engine::Testing::TempDirectory dir;
    std::string out = (dir.Path() / "events.jsonl").string();
    auto batch = [](std::vector<Json> events) { return Json{{"api_key", "key-0001"}, {"events", events}}.dump(); };
    {
        // The inner block destroys the first server before the second one opens the same file.
        Running collector(Quiet(out));
        auto first = collector.Post(batch({Event("A", "a1"), Event("B", "b1")}));
        ASSERT_TRUE(first);
        EXPECT_EQ(Json::parse(first->body)["events_ingested"], 2);
        // Covers both kinds of repeat: b1 came in the batch before, and the second c1 repeats
        // within this batch. That leaves 1 ingested and 2 duplicates, and the upload as a whole
        // still succeeds.
        auto again = collector.Post(batch({Event("B", "b1"), Event("C", "c1"), Event("C", "c1")}));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
        EXPECT_EQ(Json::parse(again->body)["events_ingested"], 1);
        EXPECT_EQ(collector.server.GetStats().duplicates, 2);
    }
    Running restarted(Quiet(out));
    // The new server never received a1 itself and can know it only from the file, so D alone
    // counts.
    auto later = restarted.Post(batch({Event("A", "a1"), Event("D", "d1")}));
    ASSERT_TRUE(later);
    EXPECT_EQ(Json::parse(later->body)["events_ingested"], 1);
    std::vector<std::string> types;
    for (const Json& line : Lines(out)) types.push_back(line["event_type"]);
    // Shows that repeats are not written and that the restart appends to the file rather than
    // emptying it.
    EXPECT_EQ(types, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(Collector, FailsTheShareOfRequestsItIsToldToWithoutTakingThem) {
    Engine::Testing::TempDirectory dir;
    std::string out = (dir.Path() / "events.jsonl").string();
    Collector::Options options = Quiet(out);
    // A rate of 1 takes chance out of the test: all six requests must fail.
    options.failRate = 1.0;
    Running collector(options);
    for (int i = 0; i < 6; ++i) {
        // Every request has a new insert id, so an empty file cannot be explained by dropped
        // repeats.
        auto result = collector.Post(Json{{"api_key", "key-0001"}, {"events", {Event("A", "a" + std::to_string(i))}}}.dump());
        ASSERT_TRUE(result);
        // Either status is accepted, as the test does not fix which of the two a failed request
        // gets.
        EXPECT_TRUE(result->status == 429 || result->status == 503) << result->status;
    }
    EXPECT_TRUE(Lines(out).empty());
    EXPECT_EQ(collector.server.GetStats().failed, 6);
}


// ---------------------------------------------------------------- as the documented service

Json Batch(std::vector<Json> events, const std::string& key = "key-0001") {
    return Json{{"api_key", key}, {"events", std::move(events)}};
}

Json With(Json event, const std::string& field, Json value) {
    event[field] = std::move(value);
    return event;
}

Json Nested(int depth) {
    Json value = 1;
    for (int i = 0; i < depth; ++i) value = Json::array({value});
    return value;
}

TEST(CollectorAsTheService, RefusesWhatTheServiceRefusesAndTakesWhatItTakes) {
    Json e = Event("A", "a1");
    std::vector<Json> tooMany(2001, Event("M", "m"));
    for (size_t i = 0; i < tooMany.size(); ++i) tooMany[i]["insert_id"] = "m" + std::to_string(i);
    struct Case {
        const char* what;
        std::string body;
        int status;
        Json expected;  // members the answer must hold
    } cases[] = {
        {"an empty key", Batch({e}, "").dump(), 400, {{"error", "Invalid API key"}}},
        {"a key that is not text", Json{{"api_key", 7}, {"events", {e}}}.dump(), 400, {{"error", "Invalid API key"}}},
        {"another key", Batch({e}, "key-0002").dump(), 400, {{"error", "Invalid API key"}}},
        {"a device id of 4", Batch({With(e, "device_id", "dev1")}).dump(), 400,
         {{"events_with_invalid_fields", {{"device_id", {0}}}}}},
        {"a refused device id", Batch({With(e, "device_id", "Anonymous")}).dump(), 400,
         {{"events_with_invalid_fields", {{"device_id", {0}}}}}},
        {"the all-zero UUID", Batch({With(e, "device_id", "00000000-0000-0000-0000-000000000000")}).dump(), 400,
         {{"events_with_invalid_fields", {{"device_id", {0}}}}}},
        {"a refused user id", Batch({e, With(e, "user_id", "undefined")}).dump(), 400,
         {{"events_with_invalid_fields", {{"user_id", {1}}}}}},
        {"time in seconds", Batch({With(e, "time", TIME_MS / 1000)}).dump(), 400,
         {{"events_with_invalid_fields", {{"time", {0}}}}}},
        {"time in microseconds", Batch({With(e, "time", TIME_MS * 1000)}).dump(), 400,
         {{"events_with_invalid_fields", {{"time", {0}}}}}},
        {"time as a float", Batch({With(e, "time", 1767225600000.5)}).dump(), 400,
         {{"events_with_invalid_fields", {{"time", {0}}}}}},
        {"an operation the service lacks", Batch({With(e, "user_properties", {{"$clearAll", "-"}})}).dump(), 400,
         {{"events_with_invalid_fields", {{"user_properties", {0}}}}}},
        {"nested 41 deep", Batch({With(e, "event_properties", {{"x", Nested(39)}})}).dump(), 400,
         {{"events_with_invalid_fields", {{"event", {0}}}}}},
        {"2,001 events", Batch(tooMany).dump(), 413, {{"error", "Payload too large"}}},
        {"nested 40 deep", Batch({With(e, "event_properties", {{"x", Nested(38)}})}).dump(), 200, {{"events_ingested", 1}}},
        {"$unset and $set", Batch({With(Event("B", "b1"), "user_properties", {{"$unset", {{"a", "-"}}}, {"$set", {{"b", 1}}}})})
                                .dump(),
         200, {{"events_ingested", 1}}},
    };
    Engine::Testing::TempDirectory dir;
    Collector::Options options = Quiet((dir.Path() / "events.jsonl").string());
    options.maxBodyBytes = 1024 * 1024;  // 2,001 events are refused for their number, not their size
    Running collector(options);
    for (const Case& c : cases) {
        auto result = collector.client->Post(Collector::UPLOAD_PATH, c.body, "application/json");
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what << "\n" << result->body;
        Json answer = Json::parse(result->body, nullptr, false);
        EXPECT_EQ(answer["code"], c.status) << c.what;
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(answer[key], value) << c.what << ": " << result->body;
        EXPECT_FALSE(answer.contains("events_with_invalid_id_lengths")) << c.what;
    }
}

TEST(CollectorAsTheService, AnswersAWrongPathOrMethod400) {
    Engine::Testing::TempDirectory dir;
    Running collector(Quiet((dir.Path() / "events.jsonl").string()));
    std::string body = Batch({Event("A", "a1")}).dump();
    auto wrongPath = collector.client->Post("/2/httpapi/x", body, "application/json");
    auto get = collector.client->Get(Collector::UPLOAD_PATH);
    auto put = collector.client->Put(Collector::UPLOAD_PATH, body, "application/json");
    for (const httplib::Result* result : {&wrongPath, &get, &put}) {
        ASSERT_TRUE(*result);
        EXPECT_EQ((*result)->status, 400) << (*result)->body;
    }
    EXPECT_EQ(collector.Post(body)->status, 200);
}

struct ClockedCollector {
    int64_t now = TIME_MS;
    Engine::Testing::TempDirectory dir;
    std::unique_ptr<Running> running;
    explicit ClockedCollector(std::function<void(Collector::Options&)> tune = {}) {
        Collector::Options options = Quiet((dir.Path() / "events.jsonl").string());
        options.maxBodyBytes = 1024 * 1024;
        options.nowMs = [this] { return now; };
        if (tune) tune(options);
        running = std::make_unique<Running>(options);
    }
    Json Send(std::vector<Json> events, int expectedStatus = 200) {
        auto result = running->Post(Batch(std::move(events)).dump());
        EXPECT_TRUE(result);
        if (!result) return Json();
        EXPECT_EQ(result->status, expectedStatus) << result->body;
        return Json::parse(result->body, nullptr, false);
    }
};

Json OnDevice(const std::string& device, const std::string& insertId) {
    return With(Event("E", insertId), "device_id", device);
}

TEST(CollectorAsTheService, DropsARepeatedInsertIdPerDeviceForSevenDaysAndRemembersABoundedNumber) {
    ClockedCollector c([](Collector::Options& o) { o.maxSeenIds = 3; });
    EXPECT_EQ(c.Send({OnDevice("device-0001", "x")})["events_ingested"], 1);
    // Another device's id of the same text is its own.
    EXPECT_EQ(c.Send({OnDevice("device-0002", "x")})["events_ingested"], 1);
    c.now += 7LL * 24 * 3600 * 1000 - 1;
    EXPECT_EQ(c.Send({OnDevice("device-0001", "x")})["events_ingested"], 0) << "within the 7 days";
    c.now += 1;
    EXPECT_EQ(c.Send({OnDevice("device-0001", "x")})["events_ingested"], 1) << "7 days later it counts again";
    // Past the cap the oldest are forgotten first.
    EXPECT_EQ(c.Send({OnDevice("device-0001", "y"), OnDevice("device-0001", "z")})["events_ingested"], 2);
    EXPECT_EQ(c.Send({OnDevice("device-0001", "x"), OnDevice("device-0001", "y"), OnDevice("device-0001", "z")})
                  ["events_ingested"],
              0);
    EXPECT_EQ(c.Send({OnDevice("device-0001", "w")})["events_ingested"], 1);
    EXPECT_EQ(c.Send({OnDevice("device-0001", "x")})["events_ingested"], 1) << "x, the oldest, was forgotten";
}

TEST(CollectorAsTheService, ThrottlesADeviceOverThirtyEventsASecondWithTheDocumentedAnswer) {
    ClockedCollector c([](Collector::Options& o) { o.enforceRate = true; });
    auto events = [](const std::string& device, int n, int from) {
        std::vector<Json> out;
        for (int i = 0; i < n; ++i) {
            Json e = OnDevice(device, device + "-" + std::to_string(from + i));
            if (i == 0) e["user_id"] = "user-0001";
            out.push_back(e);
        }
        return out;
    };
    EXPECT_EQ(c.Send(events("device-0001", 30, 0))["events_ingested"], 30);
    Json refused = c.Send(events("device-0001", 2, 30), 429);
    EXPECT_EQ(refused["error"], "Too many requests for some devices and users");
    EXPECT_EQ(refused["eps_threshold"], 30);
    EXPECT_EQ(refused["throttled_devices"], (Json{{"device-0001", 2}}));
    EXPECT_EQ(refused["throttled_users"], (Json{{"user-0001", 1}}));
    EXPECT_EQ(refused["throttled_events"], (Json{0, 1}));
    EXPECT_TRUE(refused["exceeded_daily_quota_devices"].is_object());
    // Another device has its own rate; the first gets a second's worth back a second later.
    EXPECT_EQ(c.Send(events("device-0002", 30, 0))["events_ingested"], 30);
    c.now += 500;
    EXPECT_EQ(c.Send(events("device-0001", 15, 30))["events_ingested"], 15);
    c.Send(events("device-0001", 1, 45), 429);
    c.now += 1000;
    EXPECT_EQ(c.Send(events("device-0001", 30, 46))["events_ingested"], 30);
    EXPECT_EQ(c.running->server.GetStats().throttled, 2);
    EXPECT_EQ(c.running->server.GetStats().accepted, 105);
}


// ---------------------------------------------------------------- under attack, on loopback

// A TCP connection to the collector driven byte by byte, as an attacker would.
class RawConnection {
public:
    explicit RawConnection(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    bool Send(const std::string& bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // What arrives until the server closes the connection or TIMEOUT passes.
    std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed = nullptr) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            char buffer[4096];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                return got;
            }
            got.append(buffer, size_t(n));
        }
        if (closed) *closed = false;
        return got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

Collector::Options Guarded(const std::string& out) {
    Collector::Options options = Quiet(out);
    options.maxBodyBytes = 1024 * 1024;
    options.limits.headerSeconds = 0.5;
    options.limits.bodySeconds = 0.5;
    options.limits.requestSeconds = 1;
    options.limits.keepAliveSeconds = 1;
    return options;
}

TEST(CollectorUnderAttack, SlowSendersAreCutAtTheTimeLimitWhileHonestUploadsGoOn) {
    Engine::Testing::TempDirectory dir;
    Running collector(Guarded((dir.Path() / "events.jsonl").string()));
    // More slow connections than the old server had threads, each a byte every 100 ms: never
    // idle long enough for a per-read limit, so only the whole head's limit stops them.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawConnection>(collector.server.Port()));
        ASSERT_TRUE(slow.back()->Connected());
    }
    std::string head = "POST /2/httpapi HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(200, 'a');
    int honest = 0;
    for (size_t at = 0; at < 25; ++at) {
        for (auto& c : slow) c->Send(head.substr(at % head.size(), 1));
        auto result = collector.Post(Batch({Event("H", "h" + std::to_string(at))}).dump());
        ASSERT_TRUE(result) << "honest upload " << at;
        EXPECT_EQ(result->status, 200);
        honest += result->status == 200;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(honest, 25);
    for (auto& c : slow) {
        bool closed = false;
        c->ReadUntilClosed(std::chrono::seconds(10), &closed);
        EXPECT_TRUE(closed) << "a slow sender keeps its connection";
    }
    EXPECT_GE(collector.server.GetStats().connections.timedOut, 20);
}

TEST(CollectorUnderAttack, IdleConnectionsCannotTakeEverySlot) {
    Engine::Testing::TempDirectory dir;
    Collector::Options options = Guarded((dir.Path() / "events.jsonl").string());
    options.limits.keepAliveSeconds = 60;  // only the slot limit can make room here
    options.limits.maxConnections = 32;
    Running collector(options);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawConnection>(collector.server.Port()));
    for (int i = 0; i < 5; ++i) {
        httplib::Client fresh("127.0.0.1", collector.server.Port());
        auto result = fresh.Post(Collector::UPLOAD_PATH, Batch({Event("H", "h" + std::to_string(i))}).dump(), "application/json");
        ASSERT_TRUE(result) << "honest upload " << i;
        EXPECT_EQ(result->status, 200);
    }
    EXPECT_GE(collector.server.GetStats().connections.turnedAway, 200 - 32);
}

TEST(CollectorUnderAttack, ABodyOverTheLimitIsAnswered413BeforeAnyOfItIsSent) {
    Engine::Testing::TempDirectory dir;
    Running collector(Guarded((dir.Path() / "events.jsonl").string()));
    RawConnection c(collector.server.Port());
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(c.Send("POST /2/httpapi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       "Content-Length: 62914560\r\n\r\n"));
    bool closed = false;
    std::string answer = c.ReadUntilClosed(std::chrono::seconds(10), &closed);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"Payload too large\""), std::string::npos) << answer;
    EXPECT_TRUE(closed) << "the unread body must not be taken for a next request";
    EXPECT_EQ(collector.server.GetStats().tooLarge, 1);
}

}  // namespace
