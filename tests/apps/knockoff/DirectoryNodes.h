#pragma once
// Two knockoff-server nodes behind one room directory on a redis-server of the test's own, and
// the room a headless game joined: what the games' and the operators' directory tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/apps/knockoff/GameProcess.h"
#include "tests/platform/net/RedisProcess.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/support/FreePort.h"

namespace KnockoffTest {

// The room name of the game's room_joined line, or none yet.
inline std::optional<std::string> JoinedRoom(const Game& game) {
    static const std::regex joined("\"event\":\"room_joined\",\"room\":\"([^\"]+)\"");
    std::smatch match;
    std::string events = game.Events();
    if (!std::regex_search(events, match, joined)) return std::nullopt;
    return match[1].str();
}

class DirectoryNodes : public ::testing::Test {
protected:
    void SetUp() override {
        if (Engine::NetTest::RedisProcess::Executable().empty())
            GTEST_SKIP() << "redis-server is not installed (apt-get install redis-server)";
        ASSERT_TRUE(redis.Start()) << redis.Log();
    }
    // Starts node I on a free port, in the directory, with EXTRA options; its port, or 0.
    uint16_t StartNode(int i, const std::vector<std::string>& extra = {}) {
        // Another process may take the chosen port before the node binds it: a few tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            uint16_t port = ::Testing::FreeUdpPort();
            nodes[i] = std::make_unique<Engine::NetTest::ServerProcess>();
            auto& node = *nodes[i];
            std::vector<std::string> args = {"--directory", redis.Url(), "--public-address",
                                              "127.0.0.1:" + std::to_string(port)};
            args.insert(args.end(), extra.begin(), extra.end());
            if (!port || !node.Start(KNOCKOFF_SERVER_PROGRAM, args, port)) continue;
            if (node.WaitForPort() != port) continue;
            static const std::regex inDirectory("room directory redis://");
            if (node.Child().WaitForMatch(inDirectory, std::chrono::seconds(60), ::Testing::ChildProcess::Stream::Err))
                return port;
        }
        return 0;
    }
    // Node I's log says it made this room.
    bool Made(int i, const std::string& room) {
        return nodes[i]->Log().find("room '" + room + "' created") != std::string::npos;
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

}  // namespace KnockoffTest
