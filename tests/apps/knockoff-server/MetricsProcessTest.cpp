// knockoff-server --metrics under the load of a royale of five (one game and its four bots):
// the scrape passes promtool, its counters move with the load, and a Prometheus server of the
// test's own scrapes the node and answers how many rooms it has.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "OperatorsKit.h"
#include "tests/apps/knockoff/GameProcess.h"
#include "tests/support/FreePort.h"

using namespace OperatorsTest;
using namespace std::chrono_literals;

namespace {

class MetricsUnderLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(node.Start(KNOCKOFF_SERVER_PROGRAM, {"--metrics", "0", "--status-interval", "0"})) << node.Log();
        port = node.WaitForPort();
        ASSERT_NE(port, 0) << node.Log();
        metricsPort = WaitForMetricsPort(node);
        ASSERT_NE(metricsPort, 0) << node.Log();
        // A royale of five that plays on (the idle figure keeps it going) for the test's length.
        ASSERT_TRUE(game.Start({"--server", "127.0.0.1:" + std::to_string(port), "--mode", "royale", "--bots", "fill",
                                "--bot", "idle", "--seconds", "120"}))
            << game.Log();
        ASSERT_TRUE(game.WaitForEvents({"\"event\":\"match_started\",\"scene\":\"BattleRoyale\",\"players\":5"}))
            << game.Events() << game.Log() << node.Log();
    }

    std::string Scrape() { return Get(metricsPort, "/metrics").body; }

    Engine::NetTest::ServerProcess node;
    KnockoffTest::Game game;
    uint16_t port = 0;
    uint16_t metricsPort = 0;
};

}  // namespace

TEST_F(MetricsUnderLoad, ScrapePassesPromtoolAndItsCountersMoveWithTheLoad) {
    std::string first = Scrape();
    ASSERT_FALSE(first.empty()) << node.Log();
    EXPECT_EQ(Sample(first, "knockoff_peers_connected"), 5.0) << first;
    EXPECT_EQ(Total(first, "knockoff_rooms"), 1.0) << first;
    EXPECT_EQ(Sample(first, "knockoff_rooms{capacity=\"5\",mode=\"BattleRoyale\"}"), 1.0) << first;
    EXPECT_EQ(Sample(first, "knockoff_participants"), 5.0) << first;
    EXPECT_EQ(Sample(first, "knockoff_messages_received_total{kind=\"hello\"}"), 5.0) << first;
    EXPECT_GT(*Sample(first, "process_resident_memory_bytes"), 1e6) << first;
    EXPECT_GT(*Sample(first, "knockoff_loop_lag_seconds_count"), 0.0) << first;

    // The streams go on: every counter of the load grows between two scrapes.
    const char* moving[] = {"knockoff_messages_received_total{kind=\"state\"}",
                            "knockoff_received_bytes_total{kind=\"state\"}", "knockoff_sent_bytes_total{kind=\"state\"}",
                            "knockoff_messages_received_total{kind=\"ping\"}", "knockoff_loop_lag_seconds_count",
                            "process_cpu_seconds_total"};
    std::string second;
    bool moved = game.WaitUntil([&] {
        second = Scrape();
        for (const char* sample : moving)
            if (!(Sample(second, sample).value_or(0) > Sample(first, sample).value_or(0))) return false;
        return true;
    });
    EXPECT_TRUE(moved) << "first:\n" << first << "second:\n" << second;
    EXPECT_GT(Sample(second, "knockoff_messages_sent_total{kind=\"state\"}").value_or(0) +
                  Sample(second, "knockoff_messages_sent_total{kind=\"state_batch\"}").value_or(0),
              0.0)
        << second;

    std::string promtool = Tool("promtool");
    if (promtool.empty()) GTEST_SKIP() << "promtool is not installed (apt-get install prometheus)";
    EXPECT_EQ(PromtoolComplaints(promtool, second, game.Dir()), "") << second;
}

TEST_F(MetricsUnderLoad, APrometheusServerScrapesTheNodeAndAnswersHowManyRoomsItHas) {
    std::string prometheus = Tool("prometheus");
    if (prometheus.empty()) GTEST_SKIP() << "prometheus is not installed (apt-get install prometheus)";
    ::Testing::ChildProcess server;
    std::string config = server.Directory() + "/prometheus.yml";
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n"
                          << "scrape_configs:\n  - job_name: knockoff\n    static_configs:\n"
                          << "      - targets: ['127.0.0.1:" << metricsPort << "']\n";
    uint16_t webPort = ::Testing::FreeTcpPort();
    ASSERT_TRUE(server.Spawn(prometheus, {"--config.file=" + config, "--storage.tsdb.path=" + server.Directory() + "/data",
                                          "--web.listen-address=127.0.0.1:" + std::to_string(webPort)}))
        << server.Error();
    // Asked until the first scrapes are in: the answer is the node's one room.
    std::string answer;
    bool answered = server.WaitUntil(
        [&] {
            answer = Get(webPort, "/api/v1/query?query=sum(knockoff_rooms)").body;
            auto json = nlohmann::json::parse(answer, nullptr, false);
            if (json.is_discarded() || json.value("status", "") != "success") return false;
            auto& result = json["data"]["result"];
            return !result.empty() && result[0]["value"][1] == "1";
        },
        60s);
    EXPECT_TRUE(answered) << answer << server.Transcript();
}
