// The game program's choice of room server, as separate processes over UDP on loopback: an
// unreachable --server ends a headless run with an error within seconds; a second game on
// the machine joins the first one's embedded server, and carries on with its own when the
// first one quits; a port held by something that is no room server leaves the game on a
// free port; a game the server lets go for idling on the menu connects to it again.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>

#include "GameProcess.h"
#include "tests/platform/net/ServerProcess.h"

namespace {

using namespace KnockoffTest;
using Clock = std::chrono::steady_clock;

// A UDP port on loopback that is held and never answers.
class SilentPort {
public:
    SilentPort() {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentPort() {
        if (m_socket >= 0) close(m_socket);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_socket = -1;
    uint16_t m_port = 0;
};

TEST(ServerChoice, AnUnreachableServerEndsAHeadlessRunWithAnErrorWithinSeconds) {
    SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    std::string address = "127.0.0.1:" + std::to_string(silent.Port());
    Game game;
    auto start = Clock::now();
    ASSERT_TRUE(game.Start({"--server", address, "--seconds", "60"}));
    int code = game.Wait();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(code, 1) << game.Log();
    EXPECT_LT(seconds, 15.0);
    EXPECT_NE(game.Log().find("cannot reach the room server at " + address), std::string::npos) << game.Log();
}

// Every run without a window that never reached its --server ends with an error: one that only
// draws into a screenshot file gives up as a headless one does, and one whose --seconds end
// before the first answer says so.
TEST(ServerChoice, AWindowlessRunThatNeverReachedItsServerExitsNonZero) {
    SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    std::string address = "127.0.0.1:" + std::to_string(silent.Port());
    struct Case {
        std::vector<std::string> args;  // "DIR" stands for the process's own folder
        std::string says;
    } cases[] = {
        {{"--screenshot", "DIR/menu.png", "--after", "30", "--seconds", "60"},
         "cannot reach the room server at " + address + " (ConnectFailed); giving up"},
        {{"--seconds", "0.5"}, "the run ended before the room server at " + address + " answered"},
    };
    for (const Case& c : cases) {
        Game game;
        std::vector<std::string> args = {"--server", address};
        for (const std::string& a : c.args) args.push_back(std::regex_replace(a, std::regex("DIR"), game.Dir()));
        SCOPED_TRACE(args[2]);
        ASSERT_TRUE(game.Start(args));
        EXPECT_EQ(game.Wait(), 1) << game.Log();
        EXPECT_NE(game.Log().find(c.says), std::string::npos) << game.Log();
    }
}

TEST(ServerChoice, ASecondGameJoinsTheFirstOnesServerAndCarriesOnWithItsOwnWhenTheFirstQuits) {
    // The first game's server takes a free port (parallel tests must not meet on the usual
    // one); the second is told that port as the one to look on.
    Game first, second;
    ASSERT_TRUE(first.Start({"--port", "0", "--mode", "pvp", "--seconds", "120"}));
    static const std::regex embedded("embedded room server on 127\\.0\\.0\\.1:(\\d+)");
    std::smatch match;
    std::string log;
    ASSERT_TRUE(first.WaitUntil([&] { return std::regex_search(log = first.Log(), match, embedded); })) << log;
    std::string port = match[1];
    ASSERT_TRUE(first.WaitForEvents({"\"room_joined\""})) << first.Log();

    ASSERT_TRUE(second.Start({"--port", port, "--mode", "pvp", "--seconds", "120"}));
    ASSERT_TRUE(second.WaitForEvents({"\"scene_loaded\",\"scene\":\"Pvp\""}))
        << second.Log() << second.Events();
    EXPECT_TRUE(first.EventsInOrder({"\"scene_loaded\",\"scene\":\"Pvp\""})) << first.Events();
    EXPECT_NE(second.Log().find("127.0.0.1:" + port + " is taken, most likely by another game's room server; joining it"),
              std::string::npos)
        << second.Log();
    EXPECT_TRUE(second.EventsInOrder({"\"capacity\":2,\"host\":false"})) << second.Events();

    EXPECT_EQ(first.Stop(), 0) << first.Log();
    ASSERT_TRUE(second.WaitForEvents(
        {"\"disconnected\",\"cause\":\"ServerShutdown\"", "\"scene\":\"Menu\"", "\"connected\""}))
        << second.Log() << second.Events();
    EXPECT_NE(second.Log().find("embedded room server on 127.0.0.1:"), std::string::npos) << second.Log();
    EXPECT_EQ(second.Stop(), 0) << second.Log();
}

TEST(ServerChoice, APortHeldBySomethingElseLeavesTheGameOnAFreePortWithAWarning) {
    SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    std::string port = std::to_string(silent.Port());
    Game game;
    ASSERT_TRUE(game.Start({"--port", port, "--seconds", "60"}));
    ASSERT_TRUE(game.WaitForEvents({"\"cause\":\"ConnectFailed\"", "\"connected\""}))
        << game.Log() << game.Events();
    std::string log = game.Log();
    EXPECT_NE(log.find("port " + port + " is taken by something that does not answer as a room server"),
              std::string::npos)
        << log;
    static const std::regex embedded("embedded room server on 127\\.0\\.0\\.1:(\\d+)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, embedded)) << log;
    EXPECT_NE(match[1], port);
    EXPECT_EQ(game.Stop(), 0) << game.Log();
}

// Not a lost connection: the same server again, no message, no server of its own.
TEST(ServerChoice, AGameLetGoForIdlingOnTheMenuConnectsAgainToTheSameServer) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE, {"--lobby-idle-timeout", "1", "--status-interval", "0"}));
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Log();
    Game game;
    ASSERT_TRUE(game.Start({"--server", "127.0.0.1:" + std::to_string(port), "--seconds", "60"}));
    ASSERT_TRUE(game.WaitForEvents({"\"connected\"", "\"cause\":\"LobbyIdle\"", "\"connected\""}))
        << game.Log() << game.Events() << server.Log();
    EXPECT_EQ(game.Log().find("embedded room server"), std::string::npos) << game.Log();
    EXPECT_EQ(game.Log().find("Connection lost"), std::string::npos) << game.Log();
    EXPECT_EQ(game.Stop(), 0) << game.Log();
    EXPECT_NE(server.Log().find("(LobbyIdle): in no room and silent for 1 s"), std::string::npos) << server.Log();
    server.Stop(SIGTERM, std::chrono::seconds(5));
}

}  // namespace
