// What one address may hold of the server and of its log: connections per address and the
// slots kept for new addresses, peers let go for idling in no room, warnings capped per address
// across reconnects, and routine room lines under a rate. Lockstep, on the in-memory network.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "LockstepNet.h"

namespace Engine::NetTest {
namespace {

using Body = pb::ServerMessage;

int LinesWith(const Logger& log, const std::string& fragment) {
    int n = 0;
    for (auto& entry : log.Captured()) n += entry.text.find(fragment) != std::string::npos;
    return n;
}

// ---- connections per address ----

ServerConfig SmallServer() {
    ServerConfig config;
    config.maxPeersPerAddress = 3;
    config.maxPeers = 24;
    config.reservedForNewAddresses = 3;  // of an eighth at most

    return config;
}

class ConnectionLimitTest : public LockstepNet {
protected:
    ConnectionLimitTest() : LockstepNet(SmallServer()) {}
};

// In order: one address up to its limit, then others until only the kept slots are left, which
// go to addresses holding nothing yet.
TEST_F(ConnectionLimitTest, AnAddressHoldsItsShareAndTheLastSlotsGoToNewAddresses) {
    struct Arrival {
        std::string host;
        bool admitted;
    };
    std::vector<Arrival> arrivals = {{"10.0.0.2", true}, {"10.0.0.2", true}, {"10.0.0.2", true}, {"10.0.0.2", false}};
    for (int host = 3; host <= 7; ++host)
        for (int i = 0; i < 3; ++i) arrivals.push_back({fmt::format("10.0.0.{}", host), true});
    arrivals.push_back({"10.0.0.8", true});
    arrivals.push_back({"10.0.0.8", true});
    arrivals.push_back({"10.0.0.9", true});   // 21 held: the three kept slots are left ...
    arrivals.push_back({"10.0.0.8", false});  // ... not for an address holding two
    arrivals.push_back({"10.0.0.10", true});
    arrivals.push_back({"10.0.0.11", true});
    arrivals.push_back({"10.0.0.12", true});  // all 24 taken
    std::vector<TestClient*> arrived;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        TestClient& c = Connect(fmt::format("c{}", i), arrivals[i].host);
        arrived.push_back(&c);
        EXPECT_EQ(c.welcomed, arrivals[i].admitted) << i << " from " << arrivals[i].host;
        if (!arrivals[i].admitted) {
            ASSERT_EQ(c.disconnects.size(), 1u) << i;
            EXPECT_EQ(c.disconnects[0], DisconnectCause::TooManyConnections) << i;
        }
    }
    EXPECT_EQ(server->PeerCount(), 24u);
    EXPECT_EQ(server->Stats().refusedConnections, 2u);
    // The turned-away ones never show as this server's peers in the log.
    EXPECT_EQ(LinesWith(log, "connected from 10.0.0.2:"), 3);
    EXPECT_EQ(LinesWith(log, "turned away"), 2);
    EXPECT_TRUE(log.Contains("turned away: 3 connections from that address (limit 3)"));
    EXPECT_TRUE(log.Contains("turned away: 21 of 24 connections taken, the last 3 kept for addresses with none"));

    // A slot given back is among the kept ones: for a new address, not one holding others.
    arrived[0]->connection->Disconnect();
    Step();
    EXPECT_EQ(server->PeerCount(), 23u);
    EXPECT_FALSE(Connect("again", "10.0.0.8").welcomed);
    EXPECT_TRUE(Connect("new", "10.0.0.13").welcomed);
}

// ---- idle in no room ----

class LobbyIdleTest : public LockstepNet {
protected:
    static ServerConfig Idle() {
        ServerConfig config;
        config.lobbyIdleTimeout = 30.0;
        return config;
    }
    LobbyIdleTest() : LockstepNet(Idle()) {}

    void Pass(double seconds, TestClient* pinger = nullptr) {
        for (double t = 0; t < seconds; t += 1.0) {
            clock.Advance(1.0);
            if (pinger) pinger->connection->Ping();
            Step();
        }
    }
};

TEST_F(LobbyIdleTest, APeerInNoRoomSendingOnlyPingsIsLetGoAndPlayersAreNot) {
    TestClient& pinging = Connect("pinging");
    TestClient& playing = Matchmake("playing", 2);
    TestClient& browsing = Connect("browsing");
    ASSERT_FALSE(playing.room.empty());
    Pass(20, &pinging);
    browsing->JoinRandomRoom(4);  // no match: still in no room, but asked for something
    Step();
    ASSERT_TRUE(browsing.room.empty());
    Pass(15, &pinging);
    ASSERT_EQ(pinging.disconnects.size(), 1u) << "pings are not activity";
    EXPECT_EQ(pinging.disconnects[0], DisconnectCause::LobbyIdle);
    EXPECT_TRUE(playing.disconnects.empty()) << "a peer in a room is never idle in the lobby";
    EXPECT_TRUE(browsing.disconnects.empty()) << "its request was 15 s ago";
    Pass(20);
    ASSERT_EQ(browsing.disconnects.size(), 1u);
    EXPECT_EQ(browsing.disconnects[0], DisconnectCause::LobbyIdle);
    EXPECT_TRUE(playing.disconnects.empty());
    EXPECT_EQ(server->PeerCount(), 1u);
    EXPECT_TRUE(log.Contains("(LobbyIdle): in no room and silent for 30 s"));
}

// ---- log lines per address ----

class LogCapTest : public LockstepNet {
protected:
    static ServerConfig Caps() {
        ServerConfig config;
        config.roomLogRate = 2.0;
        config.roomLogBurst = 10.0;
        // The churn below creates rooms of chosen names faster than a player may: its subject is
        // the log, not the allowance for names.
        config.namedJoinBurst = config.namedJoinBurstPerAddress = 1000;
        return config;
    }
    LogCapTest() : LockstepNet(Caps()) {}
};

// Reconnecting, or holding several connections, starts no fresh cap: the address has one.
TEST_F(LogCapTest, DroppedMessageLinesAreCappedPerAddressAcrossReconnects) {
    const std::vector<uint8_t> junk(8, 0xff);
    for (int round = 0; round < 4; ++round) {
        TestClient& a = Connect(fmt::format("a{}", round), "10.0.0.9");
        TestClient& b = Connect(fmt::format("b{}", round), "10.0.0.9");
        for (int i = 0; i < 10; ++i) {
            a->SendRaw(Channel::Reliable, junk);
            b->SendRaw(Channel::Reliable, junk);
        }
        Step();
        a->Disconnect();
        b->Disconnect();
        Step();
    }
    TestClient& other = Connect("other", "10.0.0.10");
    other->SendRaw(Channel::Reliable, junk);
    Step();
    EXPECT_EQ(Drops(DropReason::Malformed), 81u);
    EXPECT_EQ(LinesWith(log, "dropped malformed message"), m_config.dropLogsPerInterval + 1) << "five for the "
                                                                                                 "address, one for "
                                                                                                 "the other";
    clock.Advance(m_config.dropLogInterval);
    server->Service();
    EXPECT_TRUE(log.Contains("from 10.0.0.9: 75 more dropped messages not logged"));
}

// Refused rejoins are refusals like the others: a few lines an address, the rest summed up.
TEST_F(LogCapTest, RefusedRejoinLinesAreCappedPerAddress) {
    for (int round = 0; round < 3; ++round) {
        TestClient& c = Connect(fmt::format("c{}", round), "10.0.0.11");
        for (int i = 0; i < 20; ++i) c->RejoinRoom(fmt::format("gone-{}", i), 1234 + i, 1);
        Step();
        EXPECT_EQ(c.Count(Body::kJoinRoomFailed), 20) << "each is still answered";
        c->Disconnect();
        Step();
    }
    EXPECT_EQ(LinesWith(log, "not let back into room"), m_config.dropLogsPerInterval);
    clock.Advance(m_config.dropLogInterval);
    server->Service();
    EXPECT_TRUE(log.Contains("from 10.0.0.11: 55 more refused room requests not logged"));
}

// Rooms made and left faster than the rate: the lines past it are summed up by kind.
TEST_F(LogCapTest, RoomLifecycleLinesAboveTheRateAreSummedUp) {
    TestClient& c = Connect("churn");
    const int ROOMS = 40;
    for (int i = 0; i < ROOMS; ++i) {
        c->CreateRoom(fmt::format("r{}", i), 2);
        Step();
        c->LeaveRoom();
        Step();
    }
    // Four lines a room (created, joined, left, closed); ten at once, and no time passes.
    int written = LinesWith(log, "room 'r");
    EXPECT_EQ(written, 10);
    clock.Advance(m_config.dropLogInterval);
    server->Service();
    EXPECT_TRUE(log.Contains("room lines over 2 a second, not logged in the last 10 s: 150 (38 closed, 37 created, "
                             "37 joined, 38 left)"))
        << log.Captured().back().text;
    // A quiet server logs every line again.
    c->CreateRoom("quiet", 2);
    Step();
    EXPECT_TRUE(log.Contains("room 'quiet' created by peer"));
}

// Connections made and dropped as fast: their lines share a rate of their own.
TEST_F(LogCapTest, ConnectionLinesAboveTheRateAreSummedUp) {
    for (int i = 0; i < 20; ++i) {
        TestClient& c = Connect(fmt::format("c{}", i));
        c->Disconnect();
        Step();
    }
    EXPECT_EQ(LinesWith(log, " connected from ") + LinesWith(log, ") disconnected: "), 10);
    clock.Advance(m_config.dropLogInterval);
    server->Service();
    EXPECT_TRUE(log.Contains("connection lines over 2 a second, not logged in the last 10 s: 30 (15 connected, 15 "
                             "disconnected)"))
        << log.Captured().back().text;
    EXPECT_TRUE(Connect("room lines unaffected")->CreateRoom("after", 2));
    Step();
    EXPECT_TRUE(log.Contains("room 'after' created by peer"));
}

}  // namespace
}  // namespace Engine::NetTest
