// Two headless games that choose PvP, each on a different knockoff-server node behind one room
// directory on a redis-server of the test's own: the second game's node sends it to the first
// game's room on the other node, and both play the same match.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "GameProcess.h"
#include "tests/platform/net/RedisProcess.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/support/FreePort.h"

using namespace KnockoffTest;
using namespace std::chrono_literals;

namespace {

// The room name of the game's room_joined line, or none yet.
std::optional<std::string> JoinedRoom(const Game& game) {
    static const std::regex joined("\"event\":\"room_joined\",\"room\":\"([^\"]+)\"");
    std::smatch match;
    std::string events = game.Events();
    if (!std::regex_search(events, match, joined)) return std::nullopt;
    return match[1].str();
}

class DirectoryGames : public ::testing::Test {
protected:
    void SetUp() override {
        if (Engine::NetTest::RedisProcess::Executable().empty())
            GTEST_SKIP() << "redis-server is not installed (apt-get install redis-server)";
        ASSERT_TRUE(redis.Start()) << redis.Log();
    }
    // Starts node I on a free port, in the directory; its port, or 0.
    uint16_t StartNode(int i) {
        // Another process may take the chosen port before the node binds it: a few tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            uint16_t port = ::Testing::FreeUdpPort();
            nodes[i] = std::make_unique<Engine::NetTest::ServerProcess>();
            auto& node = *nodes[i];
            if (!port || !node.Start(KNOCKOFF_SERVER_PROGRAM, {"--directory", redis.Url(), "--public-address",
                                                               "127.0.0.1:" + std::to_string(port)},
                                     port))
                continue;
            if (node.WaitForPort() != port) continue;
            static const std::regex inDirectory("room directory redis://");
            if (node.Child().WaitForMatch(inDirectory, 60s, ::Testing::ChildProcess::Stream::Err)) return port;
        }
        return 0;
    }
    std::string Logs() {
        std::string out = redis.Log();
        for (auto& node : nodes)
            if (node) out += node->Log();
        return out;
    }

    Engine::NetTest::RedisProcess redis;
    std::unique_ptr<Engine::NetTest::ServerProcess> nodes[2];
};

}  // namespace

TEST_F(DirectoryGames, GamesOnTwoNodesMeetInOneRoomAndBothLoadTheBallMatch) {
    uint16_t portA = StartNode(0), portB = StartNode(1);
    ASSERT_NE(portA, 0) << Logs();
    ASSERT_NE(portB, 0) << Logs();

    Game ballGame, idleGame;
    auto start = [](Game& game, uint16_t port, const char* bot) {
        return game.Start({"--server", "127.0.0.1:" + std::to_string(port), "--mode", "pvp", "--bot", bot,
                           "--seconds", "300", "--seed", "5"});
    };
    // The first creates the room on node A; only then does the second ask node B for one.
    ASSERT_TRUE(start(ballGame, portA, "ball")) << ballGame.Log();
    ASSERT_TRUE(ballGame.WaitUntil([&] { return JoinedRoom(ballGame).has_value(); }))
        << ballGame.Events() << ballGame.Log() << Logs();
    ASSERT_TRUE(start(idleGame, portB, "idle")) << idleGame.Log();
    ASSERT_TRUE(idleGame.WaitUntil([&] { return JoinedRoom(idleGame).has_value(); }))
        << idleGame.Events() << idleGame.Log() << Logs();
    EXPECT_EQ(*JoinedRoom(idleGame), *JoinedRoom(ballGame)) << "node B sends the second game to the first's room";

    for (Game* game : {&ballGame, &idleGame}) {
        EXPECT_TRUE(game->WaitForEvents({"\"event\":\"room_joined\"", "\"event\":\"scene_loaded\",\"scene\":\"Pvp\"",
                                         "\"event\":\"match_started\",\"scene\":\"Pvp\",\"players\":2"}))
            << game->Events() << game->Log() << Logs();
    }
}
