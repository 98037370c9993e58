// --log-format json of both programs: every line each prints is one JSON object with its time,
// level and message, and the fields our lines name (peer, address, cause) as fields of their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/platform/net/ServerProcess.h"

namespace {

// Each line parsed; a line that is not a JSON object with the three keys fails the test.
std::vector<nlohmann::json> ParseLines(const std::vector<std::string>& lines) {
    std::vector<nlohmann::json> out;
    for (const std::string& line : lines) {
        auto json = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(json.is_object()) << line;
        if (!json.is_object()) continue;
        for (const char* key : {"time", "level", "message"}) EXPECT_TRUE(json.contains(key)) << key << " in " << line;
        out.push_back(std::move(json));
    }
    return out;
}

}  // namespace

TEST(LogFormat, BothProgramsWriteOneJsonObjectALineWithTheFieldsTheirLinesName) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_PROGRAM, {"--log-format", "json", "--status-interval", "0"})) << server.Log();
    // The "listening on" line's message, inside the JSON, still names the port.
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Log();

    ::Testing::ChildProcess game;
    ASSERT_TRUE(game.Spawn(KNOCKOFF_EXECUTABLE, {"--headless", "--seconds", "3", "--log-format", "json", "--server",
                                                 "127.0.0.1:" + std::to_string(port), "--data-dir",
                                                 game.Directory() + "/data"}));
    auto status = game.Wait(::Testing::ChildProcess::DEFAULT_TIMEOUT);
    ASSERT_TRUE(status && status->Exited() && status->code == 0) << game.Transcript();
    auto gameLines = ParseLines(game.Lines(::Testing::ChildProcess::Stream::Err));
    EXPECT_FALSE(gameLines.empty()) << game.Transcript();
    bool connected = false;
    for (auto& line : gameLines) connected |= line["message"] == "Connected to master";
    EXPECT_TRUE(connected) << game.Transcript();

    ASSERT_TRUE(server.Child().WaitUntil(
        [&] { return server.Log().find("disconnected") != std::string::npos; }))
        << server.Log();
    ASSERT_EQ(server.Stop(SIGINT), 0);
    auto serverLines = ParseLines(server.Child().Lines(::Testing::ChildProcess::Stream::Err));
    bool sawConnect = false, sawDisconnect = false;
    for (auto& line : serverLines) {
        EXPECT_EQ(line.value("program", ""), "server") << line;
        std::string message = line["message"];
        if (message.find(" connected from ") != std::string::npos) {
            sawConnect = true;
            EXPECT_TRUE(line["peer"].is_number_integer()) << line;
            EXPECT_EQ(line.value("address", "").rfind("127.0.0.1:", 0), 0u) << line;
        }
        if (message.find(") disconnected: ") != std::string::npos) {
            sawDisconnect = true;
            EXPECT_EQ(line.value("cause", ""), "ClientDisconnect") << line;
        }
    }
    EXPECT_TRUE(sawConnect && sawDisconnect) << server.Log();
}
