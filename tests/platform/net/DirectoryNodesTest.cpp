// Several knockoff-server nodes behind one room directory on a redis-server of the test's own,
// with protocol-level clients over UDP on loopback that follow redirects as the room client
// does: seats across nodes are never given twice, a killed node's rooms leave the directory,
// a directory outage leaves running rooms alone, and a leaver's return takes its seat through
// the directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/net/EnetTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/runtime/Log.h"
#include "tests/platform/net/RedisProcess.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/support/FreePort.h"

using namespace Engine;
using namespace std::chrono_literals;
namespace pb = knockoff::net;

namespace {

// A player at the protocol level: join-random, create after no match, and a redirect followed
// by a new connection and a join with the ticket.
struct Seeker {
    Logger& log;
    uint32_t capacity;
    std::unique_ptr<RoomConnection> connection;
    uint16_t port = 0;  // of the node it is connected to now
    bool welcomed = false;
    bool asked = false;
    std::optional<pb::Redirect> redirect;
    std::string room;
    uint32_t actor = 0;
    int redirects = 0;
    bool holdRedirect = false;  // keeps a redirect unfollowed until cleared
    std::vector<std::string> failures;
    std::vector<pb::ServerMessage> inbox;

    Seeker(Logger& log, uint16_t nodePort, uint32_t capacity) : log(log), capacity(capacity) { ConnectTo(nodePort); }

    void ConnectTo(uint16_t nodePort) {
        port = nodePort;
        welcomed = false;
        connection = std::make_unique<RoomConnection>(std::make_unique<EnetClientTransport>("127.0.0.1", nodePort), log);
        connection->SetHandlers({
            [this] { welcomed = true; },
            [this](DisconnectCause) {},
            [this](const pb::ServerMessage& m, Channel) {
                inbox.push_back(m);
                if (m.has_joined()) {
                    room = m.joined().room().name();
                    actor = m.joined().actor();
                }
                if (m.has_join_random_failed()) connection->CreateRoom("", this->capacity);
                if (m.has_create_room_failed()) failures.push_back(m.create_room_failed().message());
                if (m.has_join_room_failed()) failures.push_back(m.join_room_failed().message());
                if (m.has_redirect()) redirect = m.redirect();
            },
        });
        connection->Connect();
    }
    void Service() {
        connection->Service(0);
        if (redirect && !holdRedirect) {
            pb::Redirect to = *std::exchange(redirect, std::nullopt);
            ++redirects;
            connection->Disconnect();
            ConnectTo(uint16_t(std::stoi(to.address().substr(to.address().rfind(':') + 1))));
            pendingJoin = to;
        }
        if (welcomed && pendingJoin) {
            connection->JoinRoom(pendingJoin->room(), pendingJoin->ticket());
            pendingJoin.reset();
        }
    }
    void JoinRandom() { connection->JoinRandomRoom(capacity); }
    std::optional<pb::Redirect> pendingJoin;
};

bool Until(std::vector<Seeker*> seekers, const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto* s : seekers) s->Service();
        if (done()) return true;
        usleep(1000);
    }
    return false;
}

// The Joined messages the seeker got, oldest first.
std::vector<pb::JoinedRoom> Joins(const Seeker& s) {
    std::vector<pb::JoinedRoom> out;
    for (auto& m : s.inbox)
        if (m.has_joined()) out.push_back(m.joined());
    return out;
}

// The host joins a room at random, then the other: both in one room of the host's node, the
// host first. SEEKERS are the ones served meanwhile (these two among them).
::testing::AssertionResult HostThenOtherInOneRoom(Seeker& host, Seeker& other, const std::vector<Seeker*>& seekers) {
    if (!Until(seekers, [&] { return host.welcomed && other.welcomed; }))
        return ::testing::AssertionFailure() << "not welcomed";
    host.JoinRandom();
    if (!Until(seekers, [&] { return !host.room.empty(); })) return ::testing::AssertionFailure() << "host in no room";
    other.JoinRandom();
    if (!Until(seekers, [&] { return !other.room.empty(); }))
        return ::testing::AssertionFailure() << "the other in no room";
    if (other.room != host.room)
        return ::testing::AssertionFailure() << "rooms differ: " << host.room << " and " << other.room;
    return ::testing::AssertionSuccess();
}

int ActiveIn(const pb::RoomInfo& room) {
    int active = 0;
    for (auto& p : room.participants()) active += p.active();
    return active;
}

// A direct look at the directory, as an operator's redis-cli would.
class DirectoryView {
public:
    explicit DirectoryView(uint16_t port) { m_context = redisConnect("127.0.0.1", port); }
    ~DirectoryView() {
        if (m_context) redisFree(m_context);
    }
    bool HasRoom(const std::string& name) { return Integer({"EXISTS", "knockoff:room:" + name}) == 1; }
    std::string Field(const std::string& room, const std::string& field) {
        auto* reply = Command({"HGET", "knockoff:room:" + room, field});
        std::string out = reply && reply->type == REDIS_REPLY_STRING ? std::string(reply->str, reply->len) : "";
        if (reply) freeReplyObject(reply);
        return out;
    }
    // Every live node's load, lowest first.
    std::multiset<int> Loads() {
        std::multiset<int> out;
        auto* nodes = Command({"SMEMBERS", "knockoff:nodes"});
        for (size_t i = 0; nodes && nodes->type == REDIS_REPLY_ARRAY && i < nodes->elements; ++i) {
            auto* load = Command({"HGET", "knockoff:node:" + std::string(nodes->element[i]->str, nodes->element[i]->len), "load"});
            if (load && load->type == REDIS_REPLY_STRING) out.insert(std::stoi(std::string(load->str, load->len)));
            if (load) freeReplyObject(load);
        }
        if (nodes) freeReplyObject(nodes);
        return out;
    }

private:
    long long Integer(const std::vector<std::string>& args) {
        auto* reply = Command(args);
        long long out = reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -1;
        if (reply) freeReplyObject(reply);
        return out;
    }
    redisReply* Command(const std::vector<std::string>& args) {
        if (!m_context || m_context->err) return nullptr;
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        return static_cast<redisReply*>(redisCommandArgv(m_context, int(argv.size()), argv.data(), lengths.data()));
    }
    redisContext* m_context = nullptr;
};

class DirectoryNodes : public ::testing::Test {
protected:
    void SetUp() override {
        if (NetTest::RedisProcess::Executable().empty()) GTEST_SKIP() << "redis-server is not installed (apt-get install redis-server)";
        ASSERT_TRUE(redis.Start()) << redis.Log();
    }
    // Starts node I (its port read back; its public address is that port on loopback).
    uint16_t StartNode(size_t i, std::vector<std::string> extra = {}) {
        // Its public address names its port, so the port is chosen here, not by the node.
        uint16_t port = ::Testing::FreeUdpPort();
        std::vector<std::string> args = {"--directory", redis.Url(), "--public-address", "127.0.0.1:" + std::to_string(port),
                                         "--heartbeat-ttl", "2", "--status-interval", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!nodes[i].Start(KNOCKOFF_SERVER_EXECUTABLE, args, port)) return 0;
        if (nodes[i].WaitForPort() != port) return 0;
        static const std::regex joined("room directory redis://");
        if (!nodes[i].Child().WaitForMatch(joined, 60s, ::Testing::ChildProcess::Stream::Err)) return 0;
        return port;
    }
    std::string Logs() { return nodes[0].Log() + nodes[1].Log(); }

    Logger log;
    NetTest::RedisProcess redis;
    NetTest::ServerProcess nodes[2];
};

TEST_F(DirectoryNodes, TenSeekersOfARoyaleAtOnceAcrossTwoNodesFillExactlyTwoRoomsWithNoSeatGivenTwice) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    std::vector<std::unique_ptr<Seeker>> seekers;
    std::vector<Seeker*> all;
    // Seven on one node, three on the other: a room of five lives on one node, so whichever way
    // the rooms are placed, at least two seekers must be sent across.
    for (int i = 0; i < 10; ++i) {
        seekers.push_back(std::make_unique<Seeker>(log, ports[i < 7 ? 0 : 1], 5));
        all.push_back(seekers.back().get());
    }
    ASSERT_TRUE(Until(all, [&] {
        for (auto* s : all)
            if (!s->welcomed) return false;
        return true;
    })) << Logs();
    for (auto* s : all) s->JoinRandom();  // together, as near at once as one loop sends
    ASSERT_TRUE(Until(all, [&] {
        for (auto* s : all)
            if (s->room.empty()) return false;
        return true;
    })) << Logs();

    std::map<std::string, std::set<uint32_t>> actorsByRoom;
    std::map<std::string, std::set<uint16_t>> nodesByRoom;
    for (auto* s : all) {
        EXPECT_TRUE(actorsByRoom[s->room].insert(s->actor).second) << "actor " << s->actor << " given twice in " << s->room;
        nodesByRoom[s->room].insert(s->port);
        EXPECT_TRUE(s->failures.empty()) << s->failures.front();
    }
    ASSERT_EQ(actorsByRoom.size(), 2u) << Logs();
    for (auto& [room, actors] : actorsByRoom) {
        EXPECT_EQ(actors, (std::set<uint32_t>{1, 2, 3, 4, 5})) << room;
        EXPECT_EQ(nodesByRoom[room].size(), 1u) << room << ": every player of a room ends up on its node";
    }
    int redirected = 0;
    for (auto* s : all) redirected += s->redirects;
    EXPECT_GE(redirected, 2) << "the three on the second node cannot make a room of five there by themselves";
    // The nodes publish the last joins on their own time: wait for the directory to count them.
    DirectoryView view(redis.Port());
    auto deadline = std::chrono::steady_clock::now() + 30s;
    auto counted = [&] {
        for (auto& [room, actors] : actorsByRoom)
            if (view.Field(room, "players") != "5") return false;
        return true;
    };
    while (!counted() && std::chrono::steady_clock::now() < deadline) usleep(20000);
    for (auto& [room, actors] : actorsByRoom) EXPECT_EQ(view.Field(room, "players"), "5") << room;
}

// A room the directory placed on another node waits there for its creator, who carries the only
// ticket: a join by name on either node is told it is not open yet, and a seeker on that node
// does not open it, so the creator arrives as its first actor and host.
TEST_F(DirectoryNodes, ARoomPlacedOnAnotherNodeOpensOnlyForItsTicketHolderWhoArrivesAsItsFirstActorAndHost) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    // Two players in a room on the first node and one on the second: the second is less loaded.
    Seeker a1(log, ports[0], 3), a2(log, ports[0], 3), b1(log, ports[1], 2);
    ASSERT_TRUE(Until({&a1, &a2, &b1}, [&] { return a1.welcomed && a2.welcomed && b1.welcomed; })) << Logs();
    a1.JoinRandom();
    ASSERT_TRUE(Until({&a1}, [&] { return !a1.room.empty(); })) << Logs();
    a2.JoinRandom();
    b1.JoinRandom();
    ASSERT_TRUE(Until({&a1, &a2, &b1}, [&] { return !a2.room.empty() && !b1.room.empty(); })) << Logs();
    ASSERT_EQ(a2.port, ports[0]);
    ASSERT_EQ(b1.port, ports[1]);
    DirectoryView view(redis.Port());
    ASSERT_EQ(a2.room, a1.room);
    ASSERT_TRUE(Until({&a1, &a2, &b1}, [&] { return view.Loads() == std::multiset<int>{1, 2}; })) << Logs();

    // A royale seeker on the first node is placed on the second and waits with its ticket...
    Seeker traveller(log, ports[0], 5), local(log, ports[1], 5), nameThere(log, ports[1], 5), nameHere(log, ports[0], 5);
    std::vector<Seeker*> all = {&traveller, &local, &nameThere, &nameHere};
    traveller.holdRedirect = true;
    ASSERT_TRUE(Until(all, [&] { return traveller.welcomed && local.welcomed && nameThere.welcomed && nameHere.welcomed; }))
        << Logs();
    traveller.JoinRandom();
    ASSERT_TRUE(Until({&traveller}, [&] { return traveller.redirect.has_value(); })) << Logs();
    ASSERT_EQ(traveller.redirect->address(), "127.0.0.1:" + std::to_string(ports[1])) << Logs();
    const std::string placed = traveller.redirect->room();
    ASSERT_EQ(view.Field(placed, "waiting"), "1");

    // ...while a seeker on its node asks for any room of five: it gets a seat there, kept until
    // the creator has opened the room...
    local.JoinRandom();
    // ...and others try its name without a ticket, on its node and on the creator's...
    const std::string notOpen = "room '" + placed + "' is not open yet (its creator is on the way)";
    for (Seeker* s : {&nameThere, &nameHere}) {
        SCOPED_TRACE(s == &nameThere ? "by name on the room's node" : "by name on the creator's node");
        s->connection->JoinRoom(placed);
        ASSERT_TRUE(Until(all, [&] { return !s->room.empty() || !s->failures.empty(); })) << Logs();
        EXPECT_TRUE(s->room.empty()) << "joined the placed room as actor " << s->actor << "\n" << Logs();
        EXPECT_EQ(s->failures, std::vector<std::string>{notOpen});
    }
    EXPECT_TRUE(local.room.empty()) << "a seeker opened the placed room as actor " << local.actor << "\n" << Logs();

    traveller.holdRedirect = false;
    ASSERT_TRUE(Until(all, [&] {
        return (!traveller.room.empty() || !traveller.failures.empty()) && (!local.room.empty() || !local.failures.empty());
    })) << Logs();
    ASSERT_TRUE(traveller.failures.empty()) << traveller.failures.front() << "\n" << Logs();
    EXPECT_EQ(traveller.room, placed);
    EXPECT_EQ(traveller.port, ports[1]);
    EXPECT_EQ(traveller.actor, 1u);
    EXPECT_EQ(Joins(traveller).front().room().host(), 1u);
    EXPECT_TRUE(Joins(traveller).front().created());
    EXPECT_EQ(local.room, placed) << (local.failures.empty() ? "" : local.failures.front()) << "\n" << Logs();
    EXPECT_EQ(local.actor, 2u);

    // Open now: a join by name gets in after them.
    ASSERT_TRUE(Until(all, [&] { return view.Field(placed, "waiting").empty(); })) << Logs();
    nameThere.failures.clear();
    nameThere.connection->JoinRoom(placed);
    ASSERT_TRUE(Until(all, [&] { return !nameThere.room.empty() || !nameThere.failures.empty(); })) << Logs();
    EXPECT_EQ(nameThere.room, placed) << (nameThere.failures.empty() ? "" : nameThere.failures.front()) << "\n" << Logs();
    EXPECT_EQ(nameThere.actor, 3u);
}

// A peer that asks for a room on another node again and again, never going there, holds one seat
// of it at a time, and is refused once its requests go over their rate: honest players still get
// the room's other seats.
TEST_F(DirectoryNodes, APeerAskingAgainAndAgainWithoutGoingHoldsOneSeatAndIsRefusedOverItsRate) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    DirectoryView view(redis.Port());
    Seeker host(log, ports[1], 4), hoarder(log, ports[0], 4), honest1(log, ports[0], 4), honest2(log, ports[0], 4);
    std::vector<Seeker*> all = {&host, &hoarder, &honest1, &honest2};
    hoarder.holdRedirect = true;
    ASSERT_TRUE(Until(all, [&] { return host.welcomed && hoarder.welcomed && honest1.welcomed && honest2.welcomed; }))
        << Logs();
    host.connection->CreateRoom("quad", 4);
    ASSERT_TRUE(Until(all, [&] { return host.room == "quad" && view.Field("quad", "players") == "1"; })) << Logs();

    // Five requests at once are within the burst: each is answered with a redirect, and each
    // gives back the seat the one before held.
    for (int i = 0; i < 5; ++i) {
        hoarder.redirect.reset();
        hoarder.connection->JoinRoom("quad");
        ASSERT_TRUE(Until(all, [&] { return hoarder.redirect.has_value() || !hoarder.failures.empty(); })) << i << Logs();
        ASSERT_TRUE(hoarder.failures.empty()) << i << ": " << hoarder.failures.front();
    }
    for (Seeker* s : {&honest1, &honest2}) {
        s->connection->JoinRoom("quad");
        ASSERT_TRUE(Until(all, [&] { return !s->room.empty() || !s->failures.empty(); })) << Logs();
        EXPECT_EQ(s->room, "quad") << (s->failures.empty() ? "" : s->failures.front()) << "\n" << Logs();
    }
    // Over the rate (2 a second, 5 at once): refused with the cause, and no seat held for it. The
    // joins by name have their own, lower, allowance, which may be the one spent first.
    std::string refusal;
    for (int i = 0; i < 20 && refusal.empty(); ++i) {
        hoarder.redirect.reset();
        hoarder.failures.clear();
        hoarder.connection->JoinRoom("quad");
        ASSERT_TRUE(Until(all, [&] { return hoarder.redirect.has_value() || !hoarder.failures.empty(); })) << Logs();
        if (!hoarder.failures.empty()) refusal = hoarder.failures.front();
    }
    EXPECT_THAT(refusal, testing::AnyOf("too many room requests (at most 2 a second); try again shortly",
                                        "too many requests by room name: try again in a moment"));
}

TEST_F(DirectoryNodes, AKilledNodesRoomsLeaveTheDirectoryAndANewPlayerIsMatchedOnTheSurvivor) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    Seeker onFirst(log, ports[0], 2), onSecond(log, ports[1], 3);
    ASSERT_TRUE(Until({&onFirst, &onSecond}, [&] { return onFirst.welcomed && onSecond.welcomed; })) << Logs();
    onFirst.JoinRandom();
    ASSERT_TRUE(Until({&onFirst}, [&] { return !onFirst.room.empty(); })) << Logs();
    onSecond.JoinRandom();
    ASSERT_TRUE(Until({&onSecond}, [&] { return !onSecond.room.empty(); })) << Logs();
    ASSERT_EQ(onFirst.port, ports[0]) << "the least loaded node of two empty ones is the asking one";
    ASSERT_EQ(onSecond.port, ports[1]);
    DirectoryView view(redis.Port());
    ASSERT_TRUE(view.HasRoom(onFirst.room));
    ASSERT_TRUE(view.HasRoom(onSecond.room));

    nodes[0].Child().Kill();
    // Within the heartbeat's expiry (2 s) and the survivor's next heartbeat after it.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (view.HasRoom(onFirst.room) && std::chrono::steady_clock::now() < deadline) usleep(20000);
    EXPECT_FALSE(view.HasRoom(onFirst.room)) << "the killed node's room is still listed\n" << Logs();
    EXPECT_TRUE(view.HasRoom(onSecond.room)) << "the surviving node's room went too";

    // A PvP seeker finds no room (the dead node's is gone) and is seated on the survivor.
    Seeker late(log, ports[1], 2);
    ASSERT_TRUE(Until({&late}, [&] { return late.welcomed; })) << Logs();
    late.JoinRandom();
    ASSERT_TRUE(Until({&late}, [&] { return !late.room.empty(); })) << Logs();
    EXPECT_NE(late.room, onFirst.room);
    EXPECT_EQ(late.port, ports[1]);
    EXPECT_EQ(late.redirects, 0);
}

TEST_F(DirectoryNodes, ADirectoryOutageLeavesARunningRoomAloneAndTheNodeMatchmakesLocallyWithOneWarning) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    Seeker a(log, ports[0], 2), b(log, ports[1], 2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return a.welcomed && b.welcomed; })) << Logs();
    a.JoinRandom();
    ASSERT_TRUE(Until({&a}, [&] { return !a.room.empty(); })) << Logs();
    b.JoinRandom();
    ASSERT_TRUE(Until({&a, &b}, [&] { return !b.room.empty(); })) << Logs();
    ASSERT_EQ(a.room, b.room) << "players on two nodes meet in one room";
    ASSERT_EQ(b.redirects, 1);

    redis.Kill();
    // The match goes on: an event from one reaches the other through their node.
    pb::Value content;
    content.set_int_value(42);
    auto got = [&](Seeker& s) {
        for (auto& m : s.inbox)
            if (m.has_event() && m.event().code() == 7 && m.event().content().int_value() == 42) return true;
        return false;
    };
    // Seekers keep asking while the directory is away: each falls back to this node alone.
    std::vector<std::unique_ptr<Seeker>> seekers;
    std::vector<Seeker*> waiting;
    for (int i = 0; i < 3; ++i) {
        seekers.push_back(std::make_unique<Seeker>(log, ports[0], 3));
        waiting.push_back(seekers.back().get());
    }
    ASSERT_TRUE(Until(waiting, [&] {
        for (auto* s : waiting)
            if (!s->welcomed) return false;
        return true;
    })) << Logs();
    a.connection->RaiseEvent(7, &content, false);
    for (auto* s : waiting) s->JoinRandom();
    std::vector<Seeker*> everyone = waiting;
    everyone.push_back(&a);
    everyone.push_back(&b);
    ASSERT_TRUE(Until(everyone, [&] {
        for (auto* s : waiting)
            if (s->room.empty()) return false;
        return got(b);
    })) << Logs();
    std::set<std::string> rooms;
    for (auto* s : waiting) {
        rooms.insert(s->room);
        EXPECT_EQ(s->port, ports[0]);
    }
    EXPECT_EQ(rooms.size(), 1u) << "the node alone still seats its own seekers together";

    std::string log0 = nodes[0].Log();
    size_t warnings = 0;
    for (size_t at = log0.find("room directory redis://"); at != std::string::npos;
         at = log0.find("room directory redis://", at + 1))
        // What stands before the text on its line (after the timestamp, off a terminal).
        warnings += std::string_view(log0).substr(0, at).ends_with("[server] [warning] ");
    EXPECT_EQ(warnings, 1u) << log0;

    // Back again on its port: the nodes publish their rooms once more.
    redis.ReleasePort();
    NetTest::RedisProcess again(redis.Port());
    ASSERT_TRUE(again.Start()) << again.Log();
    DirectoryView view(again.Port());
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(view.HasRoom(a.room) && view.HasRoom(waiting[0]->room)) && std::chrono::steady_clock::now() < deadline) {
        for (auto* s : everyone) s->Service();
        usleep(20000);
    }
    EXPECT_TRUE(view.HasRoom(a.room)) << Logs();
    EXPECT_TRUE(view.HasRoom(waiting[0]->room)) << Logs();
    EXPECT_EQ(view.Field(waiting[0]->room, "players"), "3");
}

TEST_F(DirectoryNodes, ALeaversFreedSeatGivenToAPlayerFromAnotherNodeRefusesTheLeaversReturnAndSeatsThePlayer) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    Seeker host(log, ports[0], 2), leaver(log, ports[0], 2), traveller(log, ports[1], 2);
    traveller.holdRedirect = true;
    std::vector<Seeker*> all = {&host, &leaver, &traveller};
    ASSERT_TRUE(Until(all, [&] { return traveller.welcomed; })) << Logs();
    ASSERT_TRUE(HostThenOtherInOneRoom(host, leaver, all)) << Logs();
    ASSERT_EQ(leaver.port, ports[0]);
    uint64_t token = Joins(leaver).back().rejoin_token();
    DirectoryView view(redis.Port());
    ASSERT_TRUE(Until(all, [&] { return view.Field(host.room, "players") == "2"; })) << Logs();

    // The room's last seat is free in the directory...
    leaver.connection->LeaveRoom();
    ASSERT_TRUE(Until(all, [&] { return view.Field(host.room, "players") == "1"; })) << Logs();
    // ...and goes to a seeker on the other node, who is on its way with the ticket.
    traveller.JoinRandom();
    ASSERT_TRUE(Until(all, [&] { return traveller.redirect.has_value(); })) << Logs();
    ASSERT_EQ(traveller.redirect->room(), host.room) << Logs();

    leaver.connection->RejoinRoom(host.room, token, Joins(leaver).back().actor());
    ASSERT_TRUE(Until(all, [&] { return Joins(leaver).size() > 1 || !leaver.failures.empty(); })) << Logs();
    EXPECT_EQ(Joins(leaver).size(), 1u) << "the leaver took the seat held for the traveller\n" << Logs();
    EXPECT_EQ(leaver.failures, std::vector<std::string>{"room '" + host.room + "' is full"});

    traveller.holdRedirect = false;
    ASSERT_TRUE(Until(all, [&] { return !traveller.room.empty() || !traveller.failures.empty(); })) << Logs();
    EXPECT_TRUE(traveller.failures.empty()) << "the ticket holder was refused: " << traveller.failures.front() << "\n"
                                            << Logs();
    EXPECT_EQ(traveller.room, host.room);
    EXPECT_EQ(traveller.port, ports[0]);
    ASSERT_TRUE(Until(all, [&] { return view.Field(host.room, "players") == "2"; })) << Logs();
    for (Seeker* s : all)
        for (auto& joined : Joins(*s)) EXPECT_LE(ActiveIn(joined.room()), 2) << "room over its capacity\n" << Logs();
}

// A leaver's ordinary return on a directory node, to an open room and to one its host closed
// meanwhile (a closed room still takes its own leavers back): same actor, counted again.
TEST_F(DirectoryNodes, ALeaversReturnOnADirectoryNodeKeepsItsActorNumberAndIsCountedAgain) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    DirectoryView view(redis.Port());
    for (bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed room" : "open room");
        Seeker host(log, ports[0], 3), leaver(log, ports[0], 3);
        std::vector<Seeker*> both = {&host, &leaver};
        ASSERT_TRUE(HostThenOtherInOneRoom(host, leaver, both)) << Logs();
        uint32_t actor = leaver.actor;
        uint64_t token = Joins(leaver).back().rejoin_token();
        if (closeFirst) {
            host.connection->SetRoomFlags(false, std::nullopt);
            ASSERT_TRUE(Until(both, [&] { return view.Field(host.room, "open") == "0"; })) << Logs();
        }
        leaver.connection->LeaveRoom();
        ASSERT_TRUE(Until(both, [&] { return view.Field(host.room, "players") == "1"; })) << Logs();

        leaver.connection->RejoinRoom(host.room, token, actor);
        ASSERT_TRUE(Until(both, [&] { return Joins(leaver).size() > 1 || !leaver.failures.empty(); })) << Logs();
        ASSERT_TRUE(leaver.failures.empty()) << leaver.failures.front() << "\n" << Logs();
        EXPECT_EQ(Joins(leaver).back().actor(), actor);
        EXPECT_EQ(Joins(leaver).back().room().name(), host.room);
        EXPECT_EQ(ActiveIn(Joins(leaver).back().room()), 2);
        EXPECT_TRUE(Until(both, [&] { return view.Field(host.room, "players") == "2"; })) << Logs();
        EXPECT_EQ(view.Field(host.room, "open"), closeFirst ? "0" : "1");
        // Both go: the room closes and the next case starts afresh.
        host.connection->Disconnect();
        leaver.connection->Disconnect();
        std::string room = host.room;
        ASSERT_TRUE(Until(both, [&] { return !view.HasRoom(room); })) << Logs();
    }
}

// With the directory gone, a return is the node's own business again: it neither waits for
// the directory nor is refused for it.
TEST_F(DirectoryNodes, ALeaversReturnDuringADirectoryOutageIsServedByTheNodeAlone) {
    uint16_t port = StartNode(0);
    ASSERT_NE(port, 0) << Logs();
    Seeker host(log, port, 2), leaver(log, port, 2);
    std::vector<Seeker*> both = {&host, &leaver};
    ASSERT_TRUE(HostThenOtherInOneRoom(host, leaver, both)) << Logs();
    uint32_t actor = leaver.actor;
    uint64_t token = Joins(leaver).back().rejoin_token();
    leaver.connection->LeaveRoom();
    ASSERT_TRUE(Until(both, [&] {
        for (auto& m : host.inbox)
            if (m.has_player_left() && m.player_left().actor() == actor) return true;
        return false;
    })) << Logs();

    redis.Kill();
    leaver.connection->RejoinRoom(host.room, token, actor);
    ASSERT_TRUE(Until(both, [&] { return Joins(leaver).size() > 1 || !leaver.failures.empty(); }, 30s)) << Logs();
    ASSERT_TRUE(leaver.failures.empty()) << leaver.failures.front() << "\n" << Logs();
    EXPECT_EQ(Joins(leaver).back().actor(), actor);
    EXPECT_EQ(ActiveIn(Joins(leaver).back().room()), 2);
}

}  // namespace

// A private room placed on another node keeps what its creator asked of it there: hidden, and
// its properties (the game's mode), told to the creator and to a friend who joins it by name
// from the creator's node.
TEST_F(DirectoryNodes, APrivateRoomPlacedOnAnotherNodeKeepsItsPropertiesForEveryJoiner) {
    uint16_t ports[] = {StartNode(0), StartNode(1)};
    ASSERT_NE(ports[0], 0) << Logs();
    ASSERT_NE(ports[1], 0) << Logs();
    // Two players on the first node and one on the second: the second is less loaded.
    Seeker a1(log, ports[0], 3), a2(log, ports[0], 3), b1(log, ports[1], 2);
    ASSERT_TRUE(HostThenOtherInOneRoom(a1, a2, {&a1, &a2, &b1})) << Logs();
    ASSERT_TRUE(Until({&a1, &a2, &b1}, [&] { return b1.welcomed; })) << Logs();
    b1.JoinRandom();
    ASSERT_TRUE(Until({&a1, &a2, &b1}, [&] { return !b1.room.empty(); })) << Logs();
    DirectoryView view(redis.Port());
    ASSERT_TRUE(Until({&a1, &a2, &b1}, [&] { return view.Loads() == std::multiset<int>{1, 2}; })) << Logs();

    Seeker creator(log, ports[0], 5), friendOf(log, ports[0], 5);
    std::vector<Seeker*> all = {&creator, &friendOf};
    ASSERT_TRUE(Until(all, [&] { return creator.welcomed && friendOf.welcomed; })) << Logs();
    const std::map<std::string, std::string> properties = {{"mode", "royale"}};
    creator.connection->CreateRoom("K7PQ2MXD", 5, true, false, properties);
    ASSERT_TRUE(Until(all, [&] { return !creator.room.empty() || !creator.failures.empty(); })) << Logs();
    ASSERT_TRUE(creator.failures.empty()) << creator.failures.front() << "\n" << Logs();
    ASSERT_EQ(creator.redirects, 1) << "placed on the less loaded node\n" << Logs();
    EXPECT_EQ(creator.port, ports[1]);
    ASSERT_EQ(Joins(creator).size(), 1u);
    const pb::RoomInfo made = Joins(creator).front().room();
    EXPECT_FALSE(made.visible());
    EXPECT_EQ((std::map<std::string, std::string>(made.properties().begin(), made.properties().end())), properties)
        << "the creator's room lost its properties on the node it was placed on";

    friendOf.connection->JoinRoom("K7PQ2MXD");
    ASSERT_TRUE(Until(all, [&] { return !friendOf.room.empty() || !friendOf.failures.empty(); })) << Logs();
    ASSERT_TRUE(friendOf.failures.empty()) << friendOf.failures.front() << "\n" << Logs();
    EXPECT_EQ(friendOf.port, ports[1]);
    ASSERT_FALSE(Joins(friendOf).empty());
    const pb::RoomInfo joined = Joins(friendOf).back().room();
    EXPECT_EQ((std::map<std::string, std::string>(joined.properties().begin(), joined.properties().end())), properties);
}
