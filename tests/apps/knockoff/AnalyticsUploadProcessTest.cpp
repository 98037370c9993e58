// Games as processes with --analytics-endpoint, against knockoff-collector answering as the
// service does (a key of its own, the rate per device enforced): two games play a royale on a
// standalone room server, and each launch's own events and its match reach the collector once
// each, in order, tied together by the launch's device id and session id, with no request
// refused. Without a key a game sends nothing at all and says so once.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "GameProcess.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/platform/sdk/CollectorProcess.h"

namespace {

using namespace KnockoffTest;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* API_KEY = "royale-test-key-0001";

std::vector<std::string> Names(const std::vector<Json>& events) {
    std::vector<std::string> names;
    for (const Json& e : events) names.push_back(e["event_type"]);
    return names;
}

// Events that waited in the module's pending queue (before install parameters, 10 s) come back
// with their values as texts; the others keep their types. Both read the same here.
std::string AsText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

TEST(AnalyticsUploadProcess, TwoGamesLaunchesAndTheirMatchArriveOnceInOrderPerDeviceAndSession) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_PROGRAM)) << server.Log();
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Log();
    std::string address = "127.0.0.1:" + std::to_string(port);

    Game games[2];
    Testing::CollectorProcess collector;
    ASSERT_TRUE(collector.Start(games[0].Dir() + "/collected.jsonl", 0, {"--api-key", API_KEY, "--enforce-rate"}))
        << collector.Transcript();
    auto start = [&](Game& game, int seed) {
        return game.Start({"--server", address, "--mode", "royale", "--bot", "hazard", "--start-with", "2", "--seconds",
                           "240", "--seed", std::to_string(seed), "--analytics-endpoint", collector.Url(),
                           "--analytics-api-key", API_KEY});
    };
    ASSERT_TRUE(start(games[0], 1)) << games[0].Log();
    ASSERT_TRUE(games[0].WaitForEvents({"\"room_joined\""})) << games[0].Log();
    ASSERT_TRUE(start(games[1], 2)) << games[1].Log();
    // The hazard bots lose limbs until one figure is left: the royale's end.
    for (Game& game : games) ASSERT_TRUE(game.WaitForEvents({"\"event\":\"game_ended\""}, 180s)) << game.Log();
    // Quitting as a person closing the game would: the session ends and the last events go.
    for (Game& game : games) EXPECT_EQ(game.Stop(), 0) << game.Log();

    std::map<std::string, std::vector<Json>> byDevice;
    std::set<std::string> insertIds;
    for (const Json& e : collector.Events()) {
        byDevice[e["device_id"]].push_back(e);
        EXPECT_TRUE(insertIds.insert(e["insert_id"].get<std::string>()).second) << "twice: " << e.dump();
    }
    ASSERT_EQ(byDevice.size(), 2u) << collector.Transcript();
    int winners = 0;
    for (const auto& [device, events] : byDevice) {
        ASSERT_EQ(Names(events), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED",
                                                           "MATCH_STARTED", "MATCH_ENDED", "LAUNCH_SESSION_COMPLETED"}))
            << device << "\n" << games[0].Log() << games[1].Log();
        int64_t session = events[0]["session_id"];
        for (const Json& e : events) {
            EXPECT_EQ(e["session_id"], session) << e.dump();
            EXPECT_EQ(e["user_properties"]["uuid"], device) << e.dump();
        }
        const Json& started = events[2]["event_properties"];
        EXPECT_EQ(AsText(started["mode"]), "BattleRoyale");
        EXPECT_EQ(AsText(started["players"]), "2");
        EXPECT_EQ(AsText(started["bots"]), "0");
        const Json& ended = events[3]["event_properties"];
        EXPECT_EQ(AsText(ended["players"]), "2");
        EXPECT_GT(std::stod(AsText(ended["duration"])), 1.0) << ended.dump();
        winners += AsText(ended["won"]) == "True";
    }
    EXPECT_EQ(winners, 1) << "exactly one launch reports a won match";
    for (Game& game : games) {
        EXPECT_EQ(game.Log().find("api_key"), std::string::npos);
        EXPECT_EQ(game.Log().find(API_KEY), std::string::npos) << "the key is never shown in full";
    }
    // Every request was taken: the collector answered nothing but 200.
    ASSERT_TRUE(collector.Stop()) << collector.Transcript();
    std::string transcript = collector.Transcript();
    EXPECT_NE(transcript.find("events taken"), std::string::npos) << transcript;
    for (const char* refusal : {"knockoff-collector: 400", "knockoff-collector: 413", "knockoff-collector: 429",
                                "knockoff-collector: 503"})
        EXPECT_EQ(transcript.find(refusal), std::string::npos) << refusal << "\n" << transcript;
    EXPECT_NE(transcript.find("refused 0 malformed, 0 too large, 0 throttled"), std::string::npos) << transcript;
}

TEST(AnalyticsUploadProcess, WithoutAKeyAGameSendsNothingAndSaysSoOnce) {
    Game game;
    Testing::CollectorProcess collector;
    ASSERT_TRUE(collector.Start(game.Dir() + "/collected.jsonl", 0, {"--api-key", API_KEY, "--enforce-rate"}))
        << collector.Transcript();
    // The shipped settings hold no key; the environment gives none either.
    ASSERT_TRUE(game.Start({"--mode", "royale", "--bots", "fill", "--port", "0", "--seed", "3",
                            "--analytics-endpoint", collector.Url()}))
        << game.Log();
    ASSERT_TRUE(game.WaitForEvents({"\"event\":\"match_started\""})) << game.Log();
    EXPECT_EQ(game.Stop(), 0) << game.Log();
    ASSERT_TRUE(collector.Stop()) << collector.Transcript();
    EXPECT_NE(collector.Transcript().find("stopped; 0 requests"), std::string::npos) << collector.Transcript();
    std::string log = game.Log();
    const std::string line = "Product analytics upload: no API key";
    size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "one line, not one per upload\n" << log;
}

}  // namespace
