// The standalone server as a separate process, two protocol clients over UDP on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ServerProcess.h"
#include "UdpClient.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/net/StateStream.h"
#include "platform/runtime/Log.h"

namespace Engine::NetTest {
namespace {

namespace pb = knockoff::net;

// Each test launches the server executable through ServerProcess and judges it by its exit status
// and its log text. The room and limit tests first call ServerAndTwoClients, then send requests
// through a client's connection and wait in Until for the replies to show in that client's fields
// or inbox. The start-up and signal tests use no clients. The server has its own log, read with
// server.Log(), apart from the fixture's log that both clients write to.
class EndToEnd : public ::testing::Test {
protected:
    // Starts the server with SERVER_ARGS and connects two clients, both welcomed.
    void ServerAndTwoClients(std::vector<std::string> serverArgs = {}) {
        ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE, std::move(serverArgs)));
        // The port is learned from the running server, so the clients can only be built after
        // this; 0 means none was obtained.
        uint16_t port = server.WaitForPort();
        ASSERT_NE(port, 0) << server.Log();
        log.SetConsole(false);
        log.SetCapture(true);
        clientA.emplace(port, log);
        clientB.emplace(port, log);
        ASSERT_TRUE(clientA->connection->Connect());
        ASSERT_TRUE(clientB->connection->Connect());
        // Tests may use what the welcome brings, such as Limits(), straight after this helper
        // returns, so both clients must be welcomed here.
        ASSERT_TRUE(Until({&*clientA, &*clientB}, [&] { return clientA->welcomed && clientB->welcomed; }))
            << server.Log();
    }

    ServerProcess server;
    Logger log;
    // Declared after log, so the clients are destroyed before the logger they were given.
    std::optional<UdpClient> clientA, clientB;
};

TEST_F(EndToEnd, TwoClientsMeetInOneRoomOverUdpAndTheServerStopsCleanly) {
    ASSERT_NO_FATAL_FAILURE(ServerAndTwoClients({"--status-interval", "0.5"}));
    UdpClient &a = *clientA, &b = *clientB;

    // The first finds nothing and creates; the second joins it.
    a.connection->JoinRandomRoom(2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return a.noMatch; }));
    a.connection->CreateRoom("", 2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return !a.room.empty(); }));
    b.connection->JoinRandomRoom(2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return !b.room.empty() && a.Has(pb::ServerMessage::kPlayerEntered); }));
    EXPECT_EQ(a.room, b.room);
    EXPECT_EQ(a.actor, 1u);
    EXPECT_EQ(b.actor, 2u);

    // A remote call on the reliable channel and a state stream on the unreliable one.
    pb::Value arg;
    arg.set_int_value(2001);
    b.connection->RemoteCall(1, "OnGameEndRPC", pb::RPC_TARGET_ALL, std::span(&arg, 1));
    StateWriter writer;
    writer.BeginView(1001);
    writer.WriteVec2(1.0f, 2.0f);
    writer.EndView();
    ASSERT_TRUE(Until({&a, &b}, [&] {
        a.connection->SendState(writer.Records());  // unreliable: resend until one arrives
        return b.Has(pb::ServerMessage::kState) && a.Has(pb::ServerMessage::kRpc);
    }));
    for (auto& m : a.inbox)
        if (m.has_rpc()) {
            EXPECT_EQ(m.rpc().sender(), 2u);
            ASSERT_EQ(m.rpc().args_size(), 1);
            EXPECT_EQ(m.rpc().args(0).int_value(), 2001);
        }
    // The clocks agree within a round trip.
    EXPECT_NEAR(a.connection->ServerTime(), b.connection->ServerTime(), 0.05);

    EXPECT_TRUE(Until({&a, &b}, [&] { return server.Log().find("status: peers 2, rooms 1") != std::string::npos; }));

    // SIGINT stops at once (SIGTERM would drain, waiting for the room to close).
    EXPECT_EQ(server.Stop(SIGINT), 0) << server.Log();
    ASSERT_TRUE(Until({&a, &b}, [&] { return !a.disconnects.empty() && !b.disconnects.empty(); }));
    EXPECT_EQ(a.disconnects[0], DisconnectCause::ServerShutdown);
    std::string serverLog = server.Log();
    EXPECT_NE(serverLog.find("connected from 127.0.0.1"), std::string::npos);
    EXPECT_NE(serverLog.find("created by peer"), std::string::npos);
    EXPECT_NE(serverLog.find("room server stopped"), std::string::npos);
}

TEST_F(EndToEnd, TwoSeekersWhoseJoinRandomAndCreateInterleaveMeetInOneRoom) {
    ASSERT_NO_FATAL_FAILURE(ServerAndTwoClients());
    UdpClient &a = *clientA, &b = *clientB;

    // Both look before either creates, so both hear there is no room; then both create one.
    a.connection->JoinRandomRoom(2);
    b.connection->JoinRandomRoom(2);
    // Neither create is sent until both refusals are in, which forces the interleaving under test.
    ASSERT_TRUE(Until({&a, &b}, [&] { return a.noMatch && b.noMatch; })) << server.Log();
    a.connection->CreateRoom("", 2);
    b.connection->CreateRoom("", 2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return !a.room.empty() && !b.room.empty(); })) << server.Log();

    EXPECT_EQ(a.room, b.room) << server.Log();
    const pb::ServerMessage* joinedA = a.Find(pb::ServerMessage::kJoined);
    const pb::ServerMessage* joinedB = b.Find(pb::ServerMessage::kJoined);
    ASSERT_TRUE(joinedA && joinedB);
    // Whichever create came first made the room and hosts it; the other joined it as its guest.
    bool aCreated = joinedA->joined().created();
    // If b's create came first, joinedA has created() false, so b is the host with actor 1 and a
    // the guest with actor 2.
    UdpClient& host = aCreated ? a : b;
    UdpClient& guest = aCreated ? b : a;
    const pb::JoinedRoom& guestJoined = (aCreated ? joinedB : joinedA)->joined();
    EXPECT_NE(joinedA->joined().created(), joinedB->joined().created());
    EXPECT_EQ(host.actor, 1u);
    EXPECT_EQ(guest.actor, 2u);
    EXPECT_EQ(guestJoined.room().host(), host.actor);
    // The guest's own reply already counts the guest: host plus guest makes 2.
    EXPECT_EQ(guestJoined.room().participants_size(), 2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return host.Has(pb::ServerMessage::kPlayerEntered); }));
    EXPECT_TRUE(Until({&a, &b}, [&] { return server.Log().find("after finding none") != std::string::npos; }))
        << server.Log();
}

// The operator's message size limits reach the clients, which hold to them.
TEST_F(EndToEnd, TheOperatorsMessageLimitsAreTheClientsToo) {
    ASSERT_NO_FATAL_FAILURE(ServerAndTwoClients({"--max-message-bytes", "2048", "--max-stream-bytes", "1500"}));
    UdpClient& a = *clientA;
    EXPECT_EQ(a.connection->Limits().reliableBytes, 2048u);
    EXPECT_EQ(a.connection->Limits().unreliableBytes, 1500u);
    pb::Value big;
    big.set_string_value(std::string(3000, 'x'));  // under the protocol's default, over this server's limit
    // The call is refused on the client, as 3000 bytes exceed 2048, so the result and the log line
    // can be checked without waiting.
    EXPECT_FALSE(a.connection->RemoteCall(1, "BigRPC", pb::RPC_TARGET_OTHERS, std::span(&big, 1)));
    EXPECT_TRUE(log.Contains("over the server's limit of 2048 bytes"));
    EXPECT_TRUE(a.connection->IsConnected());
}

TEST_F(EndToEnd, ALimitOutOfRangeIsRefusedAtStartUp) {
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE, {"--max-message-bytes", "100"}));
    // Start succeeds because the process does launch; the refusal shows only in its exit status.
    EXPECT_NE(server.Stop(0 /* just wait */), 0);
    EXPECT_NE(server.Log().find("--max-message-bytes"), std::string::npos) << server.Log();
}

TEST_F(EndToEnd, ServerExitsCleanlyOnSigint) {
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE));
    // A signal sent before the server is up could meet SIGINT's default action and kill it instead
    // of stopping it.
    ASSERT_NE(server.WaitForPort(), 0);
    EXPECT_EQ(server.Stop(SIGINT), 0);
}

TEST_F(EndToEnd, ABusyPortIsReportedAndTheServerExitsWithAnError) {
    // Stays in scope to the end of the test, holding the port while the second server tries to
    // bind it.
    ServerProcess first;
    ASSERT_TRUE(first.Start(KNOCKOFF_SERVER_EXECUTABLE));
    uint16_t port = first.WaitForPort();
    ASSERT_NE(port, 0);
    ServerProcess second;
    ASSERT_TRUE(second.Start(KNOCKOFF_SERVER_EXECUTABLE, {}, port));
    EXPECT_EQ(second.Stop(0 /* just wait */), 1);
    EXPECT_NE(second.Log().find("cannot bind"), std::string::npos) << second.Log();
}

}  // namespace
}  // namespace Engine::NetTest
