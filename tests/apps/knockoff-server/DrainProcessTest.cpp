// SIGTERM drains a knockoff-server: /readyz says so, a new room asked of it is refused with the
// ServerDraining cause the game shows, the rooms in play finish, and the node exits 0 once the
// last one closes. With two nodes on a room directory (a redis-server of the test's own), the
// directory unlists the draining node, so new players meet on the other one.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "OperatorsKit.h"
#include "tests/apps/knockoff/DirectoryNodes.h"

using namespace OperatorsTest;
using namespace std::chrono_literals;
using KnockoffTest::Game;
using KnockoffTest::JoinedRoom;

namespace {

bool StartGame(Game& game, uint16_t port, const std::string& mode, const std::string& bot = "idle",
               const std::string& seconds = "120") {
    return game.Start({"--server", "127.0.0.1:" + std::to_string(port), "--mode", mode, "--bot", bot, "--seconds",
                       seconds, "--seed", "5"});
}

const std::vector<std::string> NODE_OPTIONS = {"--metrics", "0", "--status-interval", "0"};

const char* const DRAINING_REFUSAL = "\"event\":\"disconnected\",\"cause\":\"ServerDraining\"";

}  // namespace

TEST(Drain, ReadyzTurnsFalseNewRoomsAreRefusedAndTheNodeExitsOnceItsLastRoomCloses) {
    Engine::NetTest::ServerProcess node;
    ASSERT_TRUE(node.Start(KNOCKOFF_SERVER_PROGRAM, {"--metrics", "0", "--status-interval", "0"})) << node.Log();
    uint16_t port = node.WaitForPort();
    uint16_t metrics = WaitForMetricsPort(node);
    ASSERT_NE(port, 0) << node.Log();
    ASSERT_NE(metrics, 0) << node.Log();
    EXPECT_EQ(Get(metrics, "/readyz").status, 200);

    // A player waiting in a royale room keeps the node's one room open.
    Game waiting;
    ASSERT_TRUE(StartGame(waiting, port, "royale"));
    ASSERT_TRUE(waiting.WaitUntil([&] { return JoinedRoom(waiting).has_value(); })) << waiting.Log() << node.Log();

    ASSERT_EQ(kill(node.Pid(), SIGTERM), 0);
    HttpAnswer ready;
    ASSERT_TRUE(node.Child().WaitUntil([&] { return (ready = Get(metrics, "/readyz")).status == 503; }))
        << ready.status << ready.body << node.Log();
    EXPECT_EQ(ready.body, "draining\n");
    EXPECT_EQ(Get(metrics, "/healthz").status, 200) << "a draining node is alive";
    EXPECT_EQ(Sample(Get(metrics, "/metrics").body, "knockoff_draining"), 1.0);

    Game late;
    ASSERT_TRUE(StartGame(late, port, "royale"));
    EXPECT_TRUE(late.WaitForEvents({"\"event\":\"connected\"", DRAINING_REFUSAL})) << late.Events() << late.Log() << node.Log();
    EXPECT_TRUE(late.WaitUntil([&] { return late.Log().find("the room server is going away") != std::string::npos; }))
        << late.Log();
    // Refused, a game carries on with a server of its own on the usual port: not here.
    late.Kill();
    EXPECT_FALSE(JoinedRoom(late)) << late.Events();
    std::string scrape;
    EXPECT_TRUE(node.Child().WaitUntil([&] {
        scrape = Get(metrics, "/metrics").body;
        return Sample(scrape, "knockoff_seat_refusals_total{cause=\"draining\"}").value_or(0) > 0;
    })) << scrape;
    EXPECT_EQ(Sample(scrape, "knockoff_seat_refusals_total{cause=\"draining\"}"), 1.0) << scrape;

    // The node waits for its room; the waiting player's leaving closes it.
    EXPECT_EQ(node.Stop(0, 300ms), -1) << "the node must not exit while a room is open\n" << node.Log();
    EXPECT_EQ(waiting.Stop(), 0) << waiting.Log();
    EXPECT_EQ(node.Stop(0), 0) << node.Log();
    EXPECT_NE(node.Log().find("drained"), std::string::npos) << node.Log();
}

TEST(Drain, ASecondSigtermStopsTheNodeAtOnce) {
    Engine::NetTest::ServerProcess node;
    ASSERT_TRUE(node.Start(KNOCKOFF_SERVER_PROGRAM, {"--status-interval", "0"})) << node.Log();
    uint16_t port = node.WaitForPort();
    ASSERT_NE(port, 0) << node.Log();
    Game waiting;
    ASSERT_TRUE(StartGame(waiting, port, "royale"));
    ASSERT_TRUE(waiting.WaitUntil([&] { return JoinedRoom(waiting).has_value(); })) << waiting.Log() << node.Log();
    ASSERT_EQ(kill(node.Pid(), SIGTERM), 0);
    ASSERT_TRUE(node.Child().WaitUntil([&] { return node.Log().find("draining") != std::string::npos; })) << node.Log();
    EXPECT_EQ(node.Stop(SIGTERM), 0) << node.Log();
    EXPECT_TRUE(waiting.WaitForEvents({"\"event\":\"disconnected\",\"cause\":\"ServerShutdown\""})) << waiting.Events();
}

using DrainTwoNodes = KnockoffTest::DirectoryNodes;

TEST_F(DrainTwoNodes, TheMatchOnTheDrainingNodePlaysToItsEndAndNewPlayersLandOnTheOtherNode) {
    uint16_t portA = StartNode(0, NODE_OPTIONS);
    ASSERT_NE(portA, 0) << Logs();
    // Node A alone: a ball match in play, and a player waiting for a PvP opponent.
    Game ball, idle, waiting;
    ASSERT_TRUE(StartGame(ball, portA, "pvp", "ball", "300"));
    ASSERT_TRUE(ball.WaitUntil([&] { return JoinedRoom(ball).has_value(); })) << ball.Log() << Logs();
    ASSERT_TRUE(StartGame(idle, portA, "pvp"));
    for (Game* game : {&ball, &idle})
        ASSERT_TRUE(game->WaitForEvents({"\"event\":\"match_started\",\"scene\":\"Pvp\",\"players\":2"}))
            << game->Events() << game->Log() << Logs();
    ASSERT_TRUE(StartGame(waiting, portA, "pvp"));
    ASSERT_TRUE(waiting.WaitUntil([&] { return JoinedRoom(waiting).has_value(); })) << waiting.Log() << Logs();
    ASSERT_NE(*JoinedRoom(waiting), *JoinedRoom(ball));

    uint16_t portB = StartNode(1, NODE_OPTIONS);
    ASSERT_NE(portB, 0) << Logs();
    uint16_t metricsA = WaitForMetricsPort(*nodes[0]);
    ASSERT_EQ(kill(nodes[0]->Pid(), SIGTERM), 0);
    ASSERT_TRUE(nodes[0]->Child().WaitUntil([&] { return Get(metricsA, "/readyz").status == 503; })) << Logs();
    ASSERT_TRUE(nodes[0]->Child().WaitUntil([&] { return Logs().find("withdrawn") != std::string::npos; })) << Logs();

    // Had node A stayed listed, the first new player would have been sent to the waiting room
    // there; now the two new players meet in a room of node B's.
    Game first, second;
    ASSERT_TRUE(StartGame(first, portB, "pvp"));
    ASSERT_TRUE(first.WaitUntil([&] { return JoinedRoom(first).has_value(); })) << first.Log() << Logs();
    ASSERT_TRUE(StartGame(second, portB, "pvp"));
    ASSERT_TRUE(second.WaitUntil([&] { return JoinedRoom(second).has_value(); })) << second.Log() << Logs();
    EXPECT_EQ(*JoinedRoom(first), *JoinedRoom(second));
    EXPECT_NE(*JoinedRoom(first), *JoinedRoom(waiting));
    EXPECT_TRUE(Made(1, *JoinedRoom(first))) << Logs();
    // A player who asks the draining node itself is told it is going away.
    Game direct;
    ASSERT_TRUE(StartGame(direct, portA, "pvp"));
    EXPECT_TRUE(direct.WaitForEvents({DRAINING_REFUSAL})) << direct.Events() << direct.Log();
    direct.Kill();

    // The ball match on node A plays to its end, with a winner.
    for (Game* game : {&ball, &idle})
        EXPECT_TRUE(game->WaitForEvents({"\"event\":\"game_ended\""}, 120s)) << game->Events() << Logs();
    ASSERT_TRUE(KnockoffTest::EndingOf(ball).has_value());
    EXPECT_TRUE(KnockoffTest::EndingOf(ball)->won) << ball.Events();
    for (Game* game : {&ball, &idle, &waiting}) EXPECT_EQ(game->Stop(), 0) << game->Log();
    EXPECT_EQ(nodes[0]->Stop(0), 0) << "the drained node exits 0 once empty\n" << Logs();
}
