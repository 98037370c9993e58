// knockoff-collector's answers, in process over real HTTP on loopback: what it takes, what it
// refuses and why, what it drops as a repeat, also after a restart on the same output file.

#include <gtest/gtest.h>

#include <fstream>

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

std::vector<Json> Lines(const std::string& file) {
    std::vector<Json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) out.push_back(Json::parse(line));
    return out;
}

struct Running {
    Collector::Server server;
    std::unique_ptr<httplib::Client> client;
    explicit Running(Collector::Options options) : server(std::move(options)) {
        std::string error;
        EXPECT_TRUE(server.Start(error)) << error;
        client = std::make_unique<httplib::Client>("127.0.0.1", server.Port());
    }
    httplib::Result Post(const std::string& body) { return client->Post(Collector::UPLOAD_PATH, body, "application/json"); }
};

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
        Running collector(Quiet(out));
        auto first = collector.Post(batch({Event("A", "a1"), Event("B", "b1")}));
        ASSERT_TRUE(first);
        EXPECT_EQ(Json::parse(first->body)["events_ingested"], 2);
        auto again = collector.Post(batch({Event("B", "b1"), Event("C", "c1"), Event("C", "c1")}));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
        EXPECT_EQ(Json::parse(again->body)["events_ingested"], 1);
        EXPECT_EQ(collector.server.GetStats().duplicates, 2);
    }
    Running restarted(Quiet(out));
    auto later = restarted.Post(batch({Event("A", "a1"), Event("D", "d1")}));
    ASSERT_TRUE(later);
    EXPECT_EQ(Json::parse(later->body)["events_ingested"], 1);
    std::vector<std::string> types;
    for (const Json& line : Lines(out)) types.push_back(line["event_type"]);
    EXPECT_EQ(types, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(Collector, FailsTheShareOfRequestsItIsToldToWithoutTakingThem) {
    Engine::Testing::TempDirectory dir;
    std::string out = (dir.Path() / "events.jsonl").string();
    Collector::Options options = Quiet(out);
    options.failRate = 1.0;
    Running collector(options);
    for (int i = 0; i < 6; ++i) {
        auto result = collector.Post(Json{{"api_key", "key-0001"}, {"events", {Event("A", "a" + std::to_string(i))}}}.dump());
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->status == 429 || result->status == 503) << result->status;
    }
    EXPECT_TRUE(Lines(out).empty());
    EXPECT_EQ(collector.server.GetStats().failed, 6);
}

}  // namespace
