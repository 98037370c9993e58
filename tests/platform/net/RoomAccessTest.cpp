// Who may enter a room: hidden rooms by their name alone (names the server gives cannot be
// guessed, and guesses are slowed down), leavers back only as themselves with the token of their
// last join, once. In lockstep over the in-memory network.

#include "LockstepNet.h"

#include <regex>
#include <set>

#include <fmt/format.h>

namespace Engine::NetTest {
namespace {

using Body = pb::ServerMessage;

const std::regex GENERATED_NAME("room-[0-9a-f]{32}");

class RoomAccessTest : public LockstepNet {
protected:
    // The reason of the last JoinRoomFailed the client got, empty when none came.
    static std::string Failure(const TestClient& c) {
        const pb::ServerMessage* m = c.Last(Body::kJoinRoomFailed);
        return m ? m->join_room_failed().message() : std::string();
    }
    int Failures(const TestClient& c, const std::string& fragment) const {
        int n = 0;
        for (auto* m : c.All(Body::kJoinRoomFailed)) n += m->join_room_failed().message().find(fragment) != std::string::npos;
        return n;
    }
    int LogLines(const std::string& fragment) const {
        int n = 0;
        for (const LogEntry& e : log.Captured()) n += e.text.find(fragment) != std::string::npos;
        return n;
    }
    static uint64_t TokenOf(const TestClient& c) { return c.Latest(Body::kJoined).joined().rejoin_token(); }
};

// ---- hidden rooms and names ----

// The attack run's ten rooms, the last one hidden, and a guesser walking the names the server
// used to count up: it finds none of them, however slowly it guesses.
TEST_F(RoomAccessTest, GuessingTheServersRoomNamesFindsNoRoomAndTheHiddenOneOnlyByItsName) {
    std::set<std::string> names;
    for (int i = 0; i < 9; ++i) {
        TestClient& creator = Connect(fmt::format("p{}", i));
        creator->CreateRoom("", 2);
        Step();
        names.insert(creator.room);
    }
    TestClient& host = Connect("host");
    host->CreateRoom("", 3, /*open=*/true, /*visible=*/false);
    Step();
    ASSERT_FALSE(host.room.empty());
    names.insert(host.room);
    ASSERT_EQ(names.size(), 10u);
    for (const std::string& name : names) EXPECT_TRUE(std::regex_match(name, GENERATED_NAME)) << name;

    TestClient& guesser = Connect("guesser");
    for (int n = 1; n <= 40; ++n) {
        guesser->JoinRoom(fmt::format("room-{}", n));
        Step();
        clock.Advance(1.0);  // within the rate: only the names keep it out
    }
    EXPECT_TRUE(guesser.room.empty()) << "guessed " << guesser.room;
    EXPECT_EQ(guesser.Count(Body::kJoined), 0);
    EXPECT_EQ(Failures(guesser, "there is no room"), 40);
    // Nor does a rejoin tell a room that exists from one that does not.
    guesser->RejoinRoom(host.room, 0x5eed, 1);
    Step();
    std::string intoTheHiddenRoom = Failure(guesser);
    guesser->RejoinRoom("room-1", 0x5eed, 1);
    Step();
    EXPECT_EQ(Failure(guesser), intoTheHiddenRoom);
    EXPECT_TRUE(guesser.room.empty());
    TestClient& seeker = Matchmake("seeker", 3);
    EXPECT_NE(seeker.room, host.room) << "a join-random never finds a hidden room";

    TestClient& friendOfHost = Connect("friend");
    friendOfHost->JoinRoom(host.room);
    Step();
    EXPECT_EQ(friendOfHost.room, host.room);
    EXPECT_EQ(Room(host.room).players, 2);
}

// One peer trying names as fast as it can, then others from the same address: each peer gets its
// burst, the address its own, and the rest are refused (counted, capped in the log) until they
// refill.
TEST_F(RoomAccessTest, JoinsByNameAreRateLimitedPerPeerAndPerAddress) {
    const ServerConfig limits;
    const int perPeer = int(limits.namedJoinBurst), perAddress = int(limits.namedJoinBurstPerAddress);
    ASSERT_LT(perPeer, perAddress);
    TestClient& host = Connect("host");
    host->CreateRoom("code1234", 0, true, false);
    Step();

    TestClient& guesser = Connect("guesser");
    for (int n = 0; n < 30; ++n) guesser->JoinRoom(fmt::format("code{:04}", 1215 + n));  // code1234 20th
    Step();
    EXPECT_TRUE(guesser.room.empty()) << "its burst ran out before the live code came up";
    EXPECT_EQ(guesser.Count(Body::kJoinRoomFailed), 30) << "every guess is answered";
    EXPECT_EQ(Failures(guesser, "too many requests by room name"), 30 - perPeer);
    EXPECT_EQ(Drops(DropReason::RateLimited), uint64_t(30 - perPeer));
    EXPECT_LE(LogLines("requests by room name over the rate"), limits.dropLogsPerInterval);

    // Others of the memory network's one address share what is left of its burst.
    int allowed = 1 + perPeer;  // the host's create of a chosen name, the guesser's burst
    std::vector<TestClient*> others;
    while (allowed < perAddress) {
        TestClient& other = Connect(fmt::format("other{}", others.size()));
        for (int n = 0; n < perPeer; ++n) other->JoinRoom("nowhere");
        Step();
        EXPECT_EQ(Failures(other, "there is no room"), std::min(perPeer, perAddress - allowed));
        allowed += perPeer;
        others.push_back(&other);
    }
    TestClient& late = Connect("late");
    late->JoinRoom("code1234");
    Step();
    EXPECT_NE(Failure(late).find("too many requests by room name"), std::string::npos) << Failure(late);
    EXPECT_TRUE(log.Contains("requests by room name over the rate of address memory"));

    // A second later the address has refilled by its rate: the late one's join goes through.
    clock.Advance(1.0);
    late->JoinRoom("code1234");
    Step();
    EXPECT_EQ(late.room, "code1234");
}

// ---- rejoin tokens ----

TEST_F(RoomAccessTest, ATokenBringsItsLeaverBackOnceAndEveryComebackGivesANewOne) {
    TestClient& host = Matchmake("host", 3);
    TestClient& b = Matchmake("b", 3);
    ASSERT_EQ(b.actor, 2u);
    const std::string room = host.room;
    uint64_t first = TokenOf(b);
    b->LeaveRoom();
    Step();
    b->RejoinRoom(room, first, 2);
    Step();
    ASSERT_EQ(b.room, room);
    uint64_t second = TokenOf(b);
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0u);

    b->LeaveRoom();
    Step();
    ClearInboxes();
    b->RejoinRoom(room, first, 2);
    Step();
    EXPECT_TRUE(b.room.empty()) << "the first token brought it back a second time";
    EXPECT_NE(Failure(b).find("no place kept"), std::string::npos) << Failure(b);
    EXPECT_EQ(host.Count(Body::kPlayerEntered), 0);

    b->RejoinRoom(room, second, 2);
    Step();
    ASSERT_EQ(b.room, room);
    EXPECT_EQ(b.actor, 2u);
    EXPECT_NE(TokenOf(b), second);
    EXPECT_EQ(Room(room).players, 2);
}

// A closed room (its match under way) with two leavers, b (actor 2) and c (actor 3). Someone
// holding b's token tries to come back as somebody.
struct StolenTokenCase {
    const char* name;
    bool bCameBackAndLeftAgain;  // so the token held is b's earlier one
    const char* room;            // null: the room b left
    uint32_t actor;              // the actor asked for
    bool byC;                    // presented by c, the other leaver; otherwise by b
    double after;                // seconds after leaving
    const char* refusal;         // null: back in as `actor`
    friend void PrintTo(const StolenTokenCase& c, std::ostream* os) { *os << c.name; }
};

class StolenTokenTest : public RoomAccessTest, public ::testing::WithParamInterface<StolenTokenCase> {};

TEST_P(StolenTokenTest, AClosedRoomTakesBackOnlyItsOwnLeaverWithItsLastTokenWithinItsTime) {
    const StolenTokenCase& c = GetParam();
    TestClient& host = Matchmake("host", 4);
    TestClient& b = Matchmake("b", 4);
    TestClient& other = Matchmake("c", 4);
    ASSERT_EQ(other.actor, 3u);
    const std::string room = host.room;
    host->SetRoomFlags(false, std::nullopt);
    Step();
    ASSERT_FALSE(Room(room).open);
    uint64_t held = TokenOf(b);
    b->LeaveRoom();
    other->LeaveRoom();
    Step();
    if (c.bCameBackAndLeftAgain) {
        b->RejoinRoom(room, held, 2);
        Step();
        ASSERT_EQ(b.room, room);
        b->LeaveRoom();
        Step();
    }
    clock.Advance(c.after);
    server->Service();
    ClearInboxes();

    TestClient& presenter = c.byC ? other : b;
    presenter->RejoinRoom(c.room ? c.room : room, held, c.actor);
    Step();
    if (c.refusal) {
        EXPECT_TRUE(presenter.room.empty()) << "came back as actor " << presenter.actor;
        EXPECT_NE(Failure(presenter).find(c.refusal), std::string::npos) << Failure(presenter);
        EXPECT_EQ(host.Count(Body::kPlayerEntered), 0);
        EXPECT_EQ(server->Stats().refusedRejoins, 1u);
        return;
    }
    ASSERT_EQ(presenter.room, room);
    EXPECT_EQ(presenter.actor, c.actor);
    EXPECT_EQ(host.Latest(Body::kPlayerEntered).player_entered().participant().actor(), c.actor);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, StolenTokenTest,
    ::testing::Values(
        StolenTokenCase{"its_own_leaver_within_its_time", false, nullptr, 2, false, 10.0, nullptr},
        StolenTokenCase{"its_own_leaver_past_its_time", false, nullptr, 2, false, ServerConfig{}.inactiveTtl + 1.0,
                        "no place kept"},
        StolenTokenCase{"another_leaver_as_itself", false, nullptr, 3, true, 10.0, "no place kept"},
        StolenTokenCase{"the_token_of_an_actor_that_is_not_its", false, nullptr, 3, false, 10.0, "no place kept"},
        StolenTokenCase{"a_token_used_already", true, nullptr, 2, true, 10.0, "no place kept"},
        StolenTokenCase{"for_a_room_that_does_not_exist", false, "elsewhere", 2, false, 10.0, "no place kept"},
        StolenTokenCase{"with_no_actor", false, nullptr, 0, false, 10.0, "no place kept"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rejoins with made-up tokens: each answered and counted, a few lines logged per window and the
// rest summed up after it.
TEST_F(RoomAccessTest, RefusedRejoinsAreCountedAndTheirLogLinesCapped) {
    TestClient& host = Matchmake("host", 3);
    TestClient& b = Matchmake("b", 3);
    b->LeaveRoom();
    Step();
    TestClient& attacker = Connect("attacker");
    const int tries = 50;
    for (int n = 0; n < tries; ++n) attacker->RejoinRoom(host.room, 0x1234567800000000ull + uint64_t(n), 2);
    Step();
    EXPECT_TRUE(attacker.room.empty());
    EXPECT_EQ(attacker.Count(Body::kJoinRoomFailed), tries);
    EXPECT_EQ(server->Stats().refusedRejoins, uint64_t(tries));
    const int lines = ServerConfig{}.dropLogsPerInterval;
    EXPECT_EQ(LogLines("not let back into room"), lines);
    clock.Advance(ServerConfig{}.dropLogInterval);
    server->Service();
    EXPECT_TRUE(log.Contains(fmt::format("{} more refused room requests not logged", tries - lines)));

    // The leaver itself still comes back.
    b->RejoinRoom(host.room, TokenOf(b), 2);
    Step();
    EXPECT_EQ(b.room, host.room);
}

}  // namespace
}  // namespace Engine::NetTest
