// The matchmaker on its own: seat requests against a table of rooms, and the directory's answers,
// each turned into the decision the server applies.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/net/Matchmaker.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {

using Kind = SeatDecision::Kind;
using Request = SeatRequest::Kind;

// A directory that answers when the test says so, and remembers what it was told.
class ScriptedDirectory final : public RoomDirectory {
public:
    bool available = true;
    std::vector<SeatRequest> seatRequests;
    std::vector<std::pair<std::string, std::string>> claims;  // room, ticket
    std::vector<DirectoryRoom> published;
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> released;  // room, ticket
    std::deque<SeatAnswer> seatAnswers;
    std::deque<ClaimAnswer> claimAnswers;

    bool Available() const override { return available; }
    bool Pending() const override { return false; }
    void PublishRoom(const DirectoryRoom& room) override { published.push_back(room); }
    void RemoveRoom(const std::string& name) override { removed.push_back(name); }
    void SetLoad(int) override {}
    uint64_t RequestSeat(const SeatRequest& request) override {
        seatRequests.push_back(request);
        return seatRequests.size();
    }
    uint64_t Claim(const std::string& room, const std::string& ticket) override {
        claims.emplace_back(room, ticket);
        return 1000 + claims.size();
    }
    void ReleaseSeat(const std::string& room, const std::string& ticket) override { released.emplace_back(room, ticket); }
    bool PollSeat(SeatAnswer& out) override { return Take(seatAnswers, out); }
    bool PollClaim(ClaimAnswer& out) override { return Take(claimAnswers, out); }
    void Withdraw() override { withdrawn = true; }
    bool withdrawn = false;

    // The answer to the last seat request.
    void Answer(SeatAnswer answer) {
        answer.request = seatRequests.size();
        seatAnswers.push_back(std::move(answer));
    }

private:
    template <class T>
    static bool Take(std::deque<T>& queue, T& out) {
        if (queue.empty()) return false;
        out = std::move(queue.front());
        queue.pop_front();
        return true;
    }
};

struct RoomSetup {
    const char* name;
    uint32_t capacity;
    bool open = true;
    bool visible = true;
    int players = 1;
};

// The rooms every case of the tables sees.
const RoomSetup ROOMS[] = {
    {"duo", 2},
    {"closed", 2, false},
    {"hidden", 3, true, false},
    {"full", 2, true, true, 2},
};

struct MatchmakerTest : ::testing::Test {
    Logger log;
    Matchmaker matchmaker{log};
    RoomTable rooms;
    ScriptedDirectory directory;

    MatchmakerTest() {
        log.SetConsole(false);
        log.SetCapture(true);
        for (const RoomSetup& setup : ROOMS) AddRoom(setup);
    }
    uint64_t AddRoom(const RoomSetup& setup) {
        auto room = std::make_unique<ServerRoom>(setup.name, setup.capacity, setup.open, setup.visible);
        for (int i = 0; i < setup.players; ++i) room->Add(PeerId(100 + i), "someone", uint64_t(i + 1));
        return rooms.Add(std::move(room));
    }
    void UseDirectory() { matchmaker.SetDirectory(&directory, "n1", rooms); }

    SeatDecision Decide(SeatAsk ask) { return matchmaker.Decide(ask, rooms); }
    SeatDecision Next() {
        SeatDecision decision;
        EXPECT_TRUE(matchmaker.NextAnswer(rooms, decision)) << "no decision from the directory's answers";
        return decision;
    }
    static SeatAsk Random(uint32_t capacity, PeerId peer = 1) {
        SeatAsk ask;
        ask.peer = peer;
        ask.kind = Request::Random;
        ask.capacity = capacity;
        return ask;
    }
    static SeatAsk Create(uint32_t capacity, std::string name = {}, PeerId peer = 1) {
        SeatAsk ask = Random(capacity, peer);
        ask.kind = Request::Create;
        ask.name = std::move(name);
        return ask;
    }
    static SeatAsk Named(std::string name, std::string ticket = {}) {
        SeatAsk ask;
        ask.peer = 1;
        ask.kind = Request::Named;
        ask.name = std::move(name);
        ask.ticket = std::move(ticket);
        return ask;
    }
    static SeatAsk Rejoin(std::string name) {
        SeatAsk ask = Named(std::move(name));
        ask.kind = Request::Rejoin;
        ask.rejoinToken = 42;
        return ask;
    }
    std::string RoomOf(const SeatDecision& d) const {
        if (d.kind == Kind::Seat) return rooms.Find(d.roomId) ? rooms.Find(d.roomId)->Name() : "(no such id)";
        return d.room;
    }
};

// ---- a node alone ----

struct AloneCase {
    const char* what;
    SeatAsk ask;
    Kind kind;
    std::string room = {};     // Seat, Create, Rejoin
    std::string message = {};  // Refuse
    bool dropped = false;
    friend void PrintTo(const AloneCase& c, std::ostream* os) { *os << c.what; }
};

SeatAsk InRoom(SeatAsk ask) {
    ask.inRoom = true;
    return ask;
}

const AloneCase ALONE_CASES[] = {
    {"random finds the open visible room of its capacity", MatchmakerTest::Random(2), Kind::Seat, "duo"},
    {"random of a capacity nobody opened", MatchmakerTest::Random(4), Kind::Refuse, "", "no match"},
    {"random never takes a hidden room", MatchmakerTest::Random(3), Kind::Refuse, "", "no match"},
    {"random over the largest capacity", MatchmakerTest::Random(256), Kind::Refuse, "", "capacity 256 over 255", true},
    {"random from a peer in a room", InRoom(MatchmakerTest::Random(2)), Kind::Refuse, "", "already in a room", true},
    {"create of a new name", MatchmakerTest::Create(5, "mine"), Kind::Create, "mine"},
    {"create with no name is given one", MatchmakerTest::Create(5), Kind::Create, "room-*"},
    {"create of a name taken", MatchmakerTest::Create(2, "duo"), Kind::Refuse, "", "a room named 'duo' already exists"},
    {"create of an unprintable name", MatchmakerTest::Create(2, "a\nb"), Kind::Refuse, "",
     "room name longer than 64 or unprintable", true},
    {"join by name", MatchmakerTest::Named("duo"), Kind::Seat, "duo"},
    {"join by name takes a hidden room", MatchmakerTest::Named("hidden"), Kind::Seat, "hidden"},
    {"join by name of a closed room", MatchmakerTest::Named("closed"), Kind::Refuse, "", "room 'closed' is closed"},
    {"join by name of a full room", MatchmakerTest::Named("full"), Kind::Refuse, "", "room 'full' is full"},
    {"join by name of no room", MatchmakerTest::Named("nowhere"), Kind::Refuse, "", "there is no room 'nowhere'"},
    {"join by an empty name", MatchmakerTest::Named(""), Kind::Refuse, "", "room name empty, too long or unprintable",
     true},
    {"a ticket with no directory to check it", MatchmakerTest::Named("duo", "ab12"), Kind::Refuse, "",
     "the room directory cannot be reached to check the seat ticket"},
    {"a ticket that is not hex", MatchmakerTest::Named("duo", "XYZ"), Kind::Refuse, "", "malformed seat ticket", true},
    {"rejoin is the room's to check", MatchmakerTest::Rejoin("duo"), Kind::Rejoin, "duo"},
    {"rejoin of an empty name", MatchmakerTest::Rejoin(""), Kind::Refuse, "", "no such room", true},
    {"rejoin from a peer in a room", InRoom(MatchmakerTest::Rejoin("duo")), Kind::Refuse, "", "already in a room", true},
};

struct MatchmakerAlone : MatchmakerTest, ::testing::WithParamInterface<AloneCase> {};

TEST_P(MatchmakerAlone, DecidesAtOnce) {
    const AloneCase& c = GetParam();
    SeatDecision d = Decide(c.ask);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.peer, c.ask.peer);
    EXPECT_EQ(d.request, c.ask.kind) << "a refusal is sent as the failure of the request it answers";
    if (c.kind == Kind::Refuse) EXPECT_EQ(d.message, c.message);
    else if (c.room.ends_with('*')) EXPECT_TRUE(RoomOf(d).starts_with(c.room.substr(0, c.room.size() - 1))) << RoomOf(d);
    else EXPECT_EQ(RoomOf(d), c.room);
    EXPECT_EQ(!d.dropped.empty(), c.dropped) << "only bad input counts as dropped";
    EXPECT_FALSE(d.confirmWithDirectory);
    EXPECT_FALSE(matchmaker.Waiting(c.ask.peer));
}

INSTANTIATE_TEST_SUITE_P(Requests, MatchmakerAlone, ::testing::ValuesIn(ALONE_CASES));

TEST_F(MatchmakerTest, ACreateAfterItsOwnNoMatchTakesARoomOfThatCapacityOpenedSince) {
    EXPECT_EQ(Decide(Random(4)).message, "no match");
    uint64_t opened = AddRoom({"racer", 4});
    SeatDecision d = Decide(Create(4));
    EXPECT_EQ(d.kind, Kind::Seat);
    EXPECT_EQ(d.roomId, opened);
    EXPECT_TRUE(log.Contains("after finding none; room 'racer' opened since: joined it"));

    // The no-match is spent by that create, and forgotten by a seat or by the peer leaving.
    EXPECT_EQ(Decide(Create(4)).kind, Kind::Create);
    EXPECT_EQ(Decide(Random(7)).message, "no match");
    matchmaker.Seated(1);
    EXPECT_EQ(Decide(Create(4)).kind, Kind::Create);
    EXPECT_EQ(Decide(Random(7, 2)).message, "no match");
    matchmaker.Forget(2);
    EXPECT_EQ(Decide(Create(4, {}, 2)).kind, Kind::Create);
}

TEST_F(MatchmakerTest, ANamedCreateOrAnotherCapacityAfterANoMatchStillCreates) {
    AddRoom({"racer", 4});
    Decide(Random(3));
    EXPECT_EQ(Decide(Create(4)).kind, Kind::Create) << "the no-match was of another capacity";
    Decide(Random(3));
    EXPECT_EQ(Decide(Create(3, "named")).kind, Kind::Create);
}

// ---- with the directory ----

TEST_F(MatchmakerTest, PublishesTheNodesRoomsWhenGivenADirectory) {
    UseDirectory();
    ASSERT_EQ(directory.published.size(), std::size(ROOMS));
    EXPECT_EQ(directory.published[0].name, "duo");
    EXPECT_EQ(directory.published[3].players, 2);
}

TEST_F(MatchmakerTest, ADrainingNodeLeavesTheDirectoryRefusesNewRoomsAndSeatsJoinsOfItsOwnRoomsHere) {
    UseDirectory();
    size_t published = directory.published.size();
    matchmaker.Drain();
    EXPECT_TRUE(directory.withdrawn);
    for (SeatAsk ask : {Random(2), Create(3), Create(2, "mine")}) {
        SeatDecision d = Decide(ask);
        EXPECT_EQ(d.kind, Kind::Refuse);
        EXPECT_TRUE(d.draining);
        EXPECT_EQ(d.message, DRAINING_MESSAGE);
        EXPECT_TRUE(d.dropped.empty()) << "not bad input";
    }
    SeatDecision here = Decide(Named("duo"));
    EXPECT_EQ(here.kind, Kind::Seat) << "the room is no longer listed: the directory would not find it";
    EXPECT_EQ(here.roomId, rooms.IdNamed("duo"));
    EXPECT_EQ(Decide(Named("elsewhere")).kind, Kind::Wait) << "a room of another node is the directory's to find";
    ASSERT_EQ(directory.seatRequests.size(), 1u);
    matchmaker.Publish(*rooms.Named("duo"), rooms);
    matchmaker.Unpublish("full", rooms);
    EXPECT_EQ(directory.published.size(), published) << "nothing is listed again";
    EXPECT_TRUE(directory.removed.empty());
}

TEST_F(MatchmakerTest, ARequestWaitsForTheDirectoryAndASecondIsRefusedMeanwhile) {
    UseDirectory();
    SeatDecision d = Decide(Create(3));
    EXPECT_EQ(d.kind, Kind::Wait);
    ASSERT_EQ(directory.seatRequests.size(), 1u);
    EXPECT_TRUE(directory.seatRequests[0].name.starts_with("room-n1-")) << "this node's names carry its tag";
    EXPECT_TRUE(matchmaker.Waiting(1));
    SeatDecision again = Decide(Random(2));
    EXPECT_EQ(again.kind, Kind::Refuse);
    EXPECT_EQ(again.message, "another room request is in progress");
    EXPECT_FALSE(again.dropped.empty());
    SeatDecision none;
    EXPECT_FALSE(matchmaker.NextAnswer(rooms, none));
}

SeatAnswer Answer(SeatAnswer::Kind kind, std::string room = {}, std::string ticket = {}) {
    SeatAnswer a;
    a.kind = kind;
    a.room = std::move(room);
    a.ticket = std::move(ticket);
    return a;
}

struct AnswerCase {
    const char* what;
    SeatAsk ask;
    SeatAnswer answer;
    Kind kind;
    std::string room = {};  // Seat, Create, Redirect
    std::string message = {};
    std::string seated = {};
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }
};

SeatAnswer Placed(std::string room, uint32_t capacity) {
    SeatAnswer a = Answer(SeatAnswer::Kind::Local, std::move(room), "t9");
    a.waiting = true;
    a.capacity = capacity;
    return a;
}

SeatAnswer Elsewhere() {
    SeatAnswer a = Answer(SeatAnswer::Kind::Ticket, "far", "t2");
    a.address = "10.0.0.2:7350";
    return a;
}

SeatAnswer Busy() {
    SeatAnswer a = Answer(SeatAnswer::Kind::Busy);
    a.message = "the room directory has 256 requests of this node waiting; try again shortly";
    return a;
}

SeatAnswer NoneWith(std::string message) {
    SeatAnswer a = Answer(SeatAnswer::Kind::None);
    a.message = std::move(message);
    return a;
}

const AnswerCase ANSWER_CASES[] = {
    {"a seat held here", MatchmakerTest::Random(2), Answer(SeatAnswer::Kind::Local, "duo", "t1"), Kind::Seat, "duo", "",
     "t1"},
    {"a seat on another node", MatchmakerTest::Random(2), Elsewhere(), Kind::Redirect, "far"},
    {"a new room placed here", MatchmakerTest::Create(5, "mine"), Answer(SeatAnswer::Kind::Placed, "mine", "t3"),
     Kind::Create, "mine", "", "t3"},
    {"a placed room this node has already", MatchmakerTest::Create(2, "duo"), Answer(SeatAnswer::Kind::Placed, "duo"),
     Kind::Refuse, "", "a room named 'duo' already exists"},
    {"the node has too many requests waiting for the directory", MatchmakerTest::Random(2), Busy(), Kind::Refuse, "",
     "the room directory has 256 requests of this node waiting; try again shortly"},
    {"the directory was behind: that room is full", MatchmakerTest::Random(2), Answer(SeatAnswer::Kind::Local, "full"),
     Kind::Refuse, "", "no match"},
    {"the directory was behind: that room is gone", MatchmakerTest::Named("gone"),
     Answer(SeatAnswer::Kind::Local, "gone"), Kind::Refuse, "", "room 'gone' is gone"},
    {"no room anywhere", MatchmakerTest::Random(9), Answer(SeatAnswer::Kind::None), Kind::Refuse, "", "no match"},
    {"no such room anywhere", MatchmakerTest::Named("nowhere"), NoneWith("there is no room 'nowhere'"), Kind::Refuse, "",
     "there is no room 'nowhere'"},
    {"the directory cannot be reached: seated here", MatchmakerTest::Random(2), Answer(SeatAnswer::Kind::Unavailable),
     Kind::Seat, "duo"},
    {"the directory cannot be reached: created here", MatchmakerTest::Create(4, "mine"),
     Answer(SeatAnswer::Kind::Unavailable), Kind::Create, "mine"},
};

struct MatchmakerAnswers : MatchmakerTest, ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MatchmakerAnswers, BecomeDecisions) {
    const AnswerCase& c = GetParam();
    UseDirectory();
    ASSERT_EQ(Decide(c.ask).kind, Kind::Wait);
    directory.Answer(c.answer);
    SeatDecision d = Next();
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.peer, c.ask.peer);
    EXPECT_EQ(d.request, c.ask.kind);
    if (c.kind == Kind::Refuse) EXPECT_EQ(d.message, c.message);
    else EXPECT_EQ(RoomOf(d), c.room);
    EXPECT_EQ(d.seated, c.seated) << "the directory's hold goes with the seat, to be released by its publish";
    if (c.kind == Kind::Redirect) {
        EXPECT_EQ(d.address, "10.0.0.2:7350");
        EXPECT_EQ(d.ticket, "t2");
    }
    EXPECT_FALSE(matchmaker.Waiting(c.ask.peer));
}

INSTANTIATE_TEST_SUITE_P(Directory, MatchmakerAnswers, ::testing::ValuesIn(ANSWER_CASES));

TEST_F(MatchmakerTest, WhatTheDirectoryGotWrongIsCorrected) {
    UseDirectory();
    directory.published.clear();
    Decide(Random(2));
    directory.Answer(Answer(SeatAnswer::Kind::Local, "full", "t1"));
    Next();
    ASSERT_EQ(directory.published.size(), 1u) << "the full room is published again, with the hold released";
    EXPECT_EQ(directory.published[0].name, "full");
    EXPECT_EQ(directory.published[0].seated, "t1");

    Decide(Named("gone"));
    directory.Answer(Answer(SeatAnswer::Kind::Local, "gone"));
    Next();
    Decide(Create(2, "duo"));
    directory.Answer(Answer(SeatAnswer::Kind::Placed, "duo"));
    Next();
    EXPECT_EQ(directory.removed, (std::vector<std::string>{"gone", "duo"}));
}

TEST_F(MatchmakerTest, AnAnswerForAPeerGoneMeanwhileOnlyReleasesItsSeat) {
    UseDirectory();
    directory.published.clear();
    Decide(Random(2));
    matchmaker.Forget(1);
    EXPECT_FALSE(matchmaker.Waiting(1));
    EXPECT_EQ(Decide(Random(2)).kind, Kind::Wait) << "a new peer in the same slot asks anew";
    directory.seatAnswers.push_back(Answer(SeatAnswer::Kind::Local, "duo", "old"));
    directory.seatAnswers.front().request = 1;
    SeatDecision d;
    EXPECT_FALSE(matchmaker.NextAnswer(rooms, d)) << "nothing decided for the peer that left";
    ASSERT_EQ(directory.published.size(), 1u);
    EXPECT_EQ(directory.published[0].seated, "old");
    EXPECT_TRUE(matchmaker.Waiting(1)) << "the new peer's request still waits";
}

TEST_F(MatchmakerTest, ATicketIsClaimedOnceAndItsAnswerDecides) {
    UseDirectory();
    EXPECT_EQ(Decide(Named("fresh", "abc123")).kind, Kind::Wait);
    ASSERT_EQ(directory.claims.size(), 1u);
    EXPECT_EQ(directory.claims[0], std::make_pair(std::string("fresh"), std::string("abc123")));

    ClaimAnswer ok;
    ok.request = 1001;
    ok.ok = true;
    ok.room = "fresh";
    ok.ticket = "abc123";
    ok.capacity = 5;
    directory.claimAnswers.push_back(ok);
    SeatDecision d = Next();
    EXPECT_EQ(d.kind, Kind::Create) << "the first to arrive at a room placed here opens it";
    EXPECT_EQ(d.room, "fresh");
    EXPECT_EQ(d.capacity, 5u);
    EXPECT_EQ(d.seated, "abc123");

    Decide(Named("duo", "abc124"));
    ClaimAnswer refused;
    refused.request = 1002;
    refused.room = "duo";
    refused.message = "no such seat";
    directory.claimAnswers.push_back(refused);
    d = Next();
    EXPECT_EQ(d.kind, Kind::Refuse);
    EXPECT_EQ(d.message, "no such seat");
    EXPECT_TRUE(d.logRefusal);
}

TEST_F(MatchmakerTest, ARejoinIsConfirmedByTheDirectoryOnceTheRoomKeepsTheLeaver) {
    UseDirectory();
    SeatDecision d = Decide(Rejoin("duo"));
    EXPECT_EQ(d.kind, Kind::Rejoin);
    EXPECT_TRUE(d.confirmWithDirectory);
    EXPECT_TRUE(directory.seatRequests.empty()) << "the directory is asked only after the room's check";

    EXPECT_EQ(matchmaker.ConfirmRejoin(1, "duo", 42, 2).kind, Kind::Wait);
    ASSERT_EQ(directory.seatRequests.size(), 1u);
    EXPECT_EQ(directory.seatRequests[0].kind, Request::Rejoin);
    directory.Answer(Answer(SeatAnswer::Kind::Local, "duo", "t5"));
    d = Next();
    EXPECT_EQ(d.kind, Kind::Rejoin);
    EXPECT_FALSE(d.confirmWithDirectory);
    EXPECT_EQ(d.rejoinToken, 42u);
    EXPECT_EQ(d.rejoinActor, 2u) << "the token goes back to the room with the actor it was given for";
    EXPECT_EQ(d.seated, "t5");

    matchmaker.ConfirmRejoin(1, "duo", 42, 2);
    directory.Answer(Elsewhere());
    d = Next();
    EXPECT_EQ(d.kind, Kind::Refuse);
    EXPECT_EQ(d.message, "no such room");
    EXPECT_TRUE(log.Contains("room directory answered peer 1's rejoin of room 'duo' with a seat elsewhere"));
}

TEST_F(MatchmakerTest, ADirectoryOutOfReachLeavesTheNodeToDecideAlone) {
    UseDirectory();
    directory.available = false;
    EXPECT_EQ(Decide(Random(2)).kind, Kind::Seat);
    EXPECT_TRUE(directory.seatRequests.empty());
    SeatDecision rejoin = Decide(Rejoin("duo"));
    EXPECT_FALSE(rejoin.confirmWithDirectory);
}

// ---- names and joins by name ----

// A hidden room's name is all it takes to join it: the names the node gives carry 128 random
// bits, none follows from another, and nothing of them counts up.
TEST_F(MatchmakerTest, TheNamesANodeGivesRoomsAreRandom) {
    const std::regex generated("room-([0-9a-f]{32})");
    std::set<std::string> names;
    int ones = 0;
    for (int i = 0; i < 200; ++i) {
        SeatDecision d = Decide(Create(5));
        ASSERT_EQ(d.kind, Kind::Create);
        std::smatch bits;
        ASSERT_TRUE(std::regex_match(d.room, bits, generated)) << d.room;
        for (char digit : bits[1].str()) ones += __builtin_popcount(unsigned(std::stoi(std::string(1, digit), nullptr, 16)));
        names.insert(d.room);
    }
    EXPECT_EQ(names.size(), 200u);
    // 25,600 random bits: half of them set, give or take well over five standard deviations.
    EXPECT_NEAR(ones, 12800, 600);

    UseDirectory();
    Decide(Create(3));
    ASSERT_EQ(directory.seatRequests.size(), 1u);
    EXPECT_TRUE(std::regex_match(directory.seatRequests[0].name, std::regex("room-n1-[0-9a-f]{32}")))
        << directory.seatRequests[0].name;
}

TEST_F(MatchmakerTest, JoinsByNameAreLimitedPerPeerAndPerIpAddressButNotWithATicket) {
    ServerConfig config;
    config.namedJoinRate = 1.0;
    config.namedJoinBurst = 2.0;
    config.namedJoinRatePerAddress = 2.0;
    config.namedJoinBurstPerAddress = 3.0;
    Matchmaker limited{log, config};
    auto named = [&](PeerId peer, const char* address, double now, std::string ticket = {}) {
        SeatAsk ask = Named("nowhere", std::move(ticket));
        ask.peer = peer;
        ask.address = address;
        ask.now = now;
        return limited.Decide(ask, rooms);
    };
    const std::string answered = "there is no room 'nowhere'", slowed = "too many requests by room name: try again in a moment";
    struct Step {
        PeerId peer;
        const char* address;
        double now;
        std::string message;
        const char* over = nullptr;  // the drop's detail: whose rate
    };
    const Step steps[] = {
        {1, "10.0.0.1:4000", 0.0, answered},
        {1, "10.0.0.1:4000", 0.0, answered},
        {1, "10.0.0.1:4000", 0.0, slowed, "of one peer"},
        {2, "10.0.0.1:4001", 0.0, answered},  // another socket of the same machine
        {3, "10.0.0.1:4002", 0.0, slowed, "of address 10.0.0.1"},
        {4, "10.0.0.2:4000", 0.0, answered},  // another machine
        // A second later the peers have one more each, the address two.
        {1, "10.0.0.1:4000", 1.0, answered},
        {3, "10.0.0.1:4002", 1.0, answered},
        {2, "10.0.0.1:4001", 1.0, slowed, "of address 10.0.0.1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "peer " << step.peer << " at " << step.now);
        SeatDecision d = named(step.peer, step.address, step.now);
        EXPECT_EQ(d.kind, Kind::Refuse);
        EXPECT_EQ(d.message, step.message);
        if (!step.over) {
            EXPECT_TRUE(d.dropped.empty());
            continue;
        }
        EXPECT_EQ(d.dropReason, DropReason::RateLimited);
        EXPECT_EQ(d.dropped, std::string("requests by room name over the rate ") + step.over);
    }
    // A seat ticket is the directory's to check, not a guess.
    EXPECT_EQ(named(3, "10.0.0.1:4002", 1.0, "ab12").message,
              "the room directory cannot be reached to check the seat ticket");
    // A create of a chosen name tells whether it is taken as a join would, so it counts too; one
    // the node names does not.
    auto create = [&](PeerId peer, const char* address, std::string name) {
        SeatAsk ask = Create(2, std::move(name), peer);
        ask.address = address;
        ask.now = 1.0;
        return limited.Decide(ask, rooms);
    };
    EXPECT_EQ(create(2, "10.0.0.1:4001", "duo").message, slowed);
    EXPECT_EQ(create(2, "10.0.0.1:4001", "").kind, Kind::Create);
    EXPECT_EQ(create(6, "10.0.0.3:4000", "duo").message, "a room named 'duo' already exists");

    // Addresses are forgotten once their allowance has refilled.
    for (int i = 0; i < 1000; ++i) named(PeerId(10 + i), fmt::format("10.1.{}.{}:9", i / 256, i % 256).c_str(), 1.0);
    EXPECT_GE(limited.CountedAddresses(), 1000u);
    named(5, "10.0.0.9:1", 100.0);
    EXPECT_EQ(limited.CountedAddresses(), 1u);
}

}  // namespace
}  // namespace Engine

namespace Engine {
namespace {

ClaimAnswer Claimed(uint64_t request, std::string room, std::string ticket, bool opens) {
    ClaimAnswer a;
    a.request = request;
    a.ok = true;
    a.room = std::move(room);
    a.ticket = std::move(ticket);
    a.capacity = 6;
    a.opens = opens;
    return a;
}

// A room the directory placed here opens for its creator only: a seat found in it before (by a
// seeker here, or a ticket of another's) waits for the creator to open it, or for the creator's
// ticket to run out.
TEST_F(MatchmakerTest, ASeatInARoomPlacedHereWaitsForItsCreatorToOpenIt) {
    UseDirectory();
    double now = 0;
    matchmaker.SetRequestRate(0, 1, [&] { return now; });
    ASSERT_EQ(Decide(Random(6)).kind, Kind::Wait);
    directory.Answer(Placed("later", 6));
    EXPECT_EQ(Next().kind, Kind::Wait) << "a seeker here does not open a room whose creator is on the way";
    EXPECT_TRUE(matchmaker.Waiting(1));
    SeatDecision none;
    EXPECT_FALSE(matchmaker.NextAnswer(rooms, none));

    SeatAsk creator = Named("later", "c0ffee");
    creator.peer = 2;
    ASSERT_EQ(Decide(creator).kind, Kind::Wait);
    directory.claimAnswers.push_back(Claimed(1001, "later", "c0ffee", true));
    SeatDecision opened = Next();
    EXPECT_EQ(opened.kind, Kind::Create);
    EXPECT_EQ(opened.peer, 2u);
    AddRoom({"later", 6});  // as the server opens it for the creator
    SeatDecision seated = Next();
    EXPECT_EQ(seated.kind, Kind::Seat);
    EXPECT_EQ(seated.peer, 1u);
    EXPECT_EQ(RoomOf(seated), "later");
    EXPECT_EQ(seated.seated, "t9");
    EXPECT_FALSE(matchmaker.Waiting(1));

    // Another's ticket to a room nobody opened here: it waits, and opens the room once a ticket's
    // time is over (the creator's ran out).
    SeatAsk other = Named("unopened", "beef");
    other.peer = 3;
    Decide(other);
    directory.claimAnswers.push_back(Claimed(1002, "unopened", "beef", false));
    EXPECT_EQ(Next().kind, Kind::Wait);
    now += 4.9;
    EXPECT_FALSE(matchmaker.NextAnswer(rooms, none));
    now += 0.2;
    SeatDecision late = Next();
    EXPECT_EQ(late.kind, Kind::Create);
    EXPECT_EQ(late.peer, 3u);
    EXPECT_EQ(late.room, "unopened");

    // One that goes while it waits gives its seat back.
    SeatAsk leaver = Named("unopened2", "f00d");
    leaver.peer = 4;
    Decide(leaver);
    directory.claimAnswers.push_back(Claimed(1003, "unopened2", "f00d", false));
    EXPECT_EQ(Next().kind, Kind::Wait);
    matchmaker.Forget(4);
    EXPECT_EQ(directory.released, (std::vector<std::pair<std::string, std::string>>{{"unopened2", "f00d"}}));
    now += 10;
    EXPECT_FALSE(matchmaker.NextAnswer(rooms, none));
}

// A peer sent elsewhere holds one seat there; asking again gives it back first, so a peer that
// asks and never goes holds no more than one seat at a time.
TEST_F(MatchmakerTest, ARedirectedPeerThatAsksAgainGivesBackTheSeatItHeld) {
    UseDirectory();
    Decide(Random(2));
    SeatAnswer first = Elsewhere();
    first.ticket = "a2";
    directory.Answer(first);
    ASSERT_EQ(Next().kind, Kind::Redirect);
    EXPECT_TRUE(directory.released.empty());
    Decide(Named("far", "a2"));
    EXPECT_TRUE(directory.released.empty()) << "its ticket shown here (the wrong node) stays good for its own";
    ClaimAnswer elsewhere;
    elsewhere.request = 1001;
    elsewhere.room = "far";
    elsewhere.message = "the seat ticket is unknown, used or expired (elsewhere)";
    directory.claimAnswers.push_back(elsewhere);
    ASSERT_EQ(Next().kind, Kind::Refuse);
    Decide(Named("far"));
    EXPECT_EQ(directory.released, (std::vector<std::pair<std::string, std::string>>{{"far", "a2"}}));
    SeatAnswer second = Elsewhere();
    second.ticket = "t3";
    directory.Answer(second);
    ASSERT_EQ(Next().kind, Kind::Redirect);
    Decide(Random(2));
    EXPECT_EQ(directory.released.back(), std::make_pair(std::string("far"), std::string("t3")));
    EXPECT_EQ(directory.released.size(), 2u);

    // A redirect for a peer gone meanwhile was never sent: its seat goes back at once.
    directory.Answer(Elsewhere());
    matchmaker.Forget(1);
    SeatDecision none;
    EXPECT_FALSE(matchmaker.NextAnswer(rooms, none));
    EXPECT_EQ(directory.released.size(), 3u);
    // A peer that goes after its redirect keeps its seat: it is on its way there.
    Decide(Random(2));
    directory.Answer(Elsewhere());
    ASSERT_EQ(Next().kind, Kind::Redirect);
    matchmaker.Forget(1);
    Decide(Random(2));  // a new peer in the same slot
    EXPECT_EQ(directory.released.size(), 3u);
}

TEST_F(MatchmakerTest, DirectoryRequestsOverAPeersRateAreRefusedWithTheCause) {
    UseDirectory();
    double now = 0;
    matchmaker.SetRequestRate(2, 3, [&] { return now; });
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Decide(Random(9)).kind, Kind::Wait) << i;
        directory.Answer(Answer(SeatAnswer::Kind::None));
        Next();
    }
    SeatDecision over = Decide(Random(9));
    EXPECT_EQ(over.kind, Kind::Refuse);
    EXPECT_EQ(over.message, "too many room requests (at most 2 a second); try again shortly");
    EXPECT_EQ(over.dropReason, DropReason::RateLimited);
    EXPECT_FALSE(over.dropped.empty());
    EXPECT_FALSE(matchmaker.Waiting(1));
    SeatDecision claim = Decide(Named("far", "abc"));
    EXPECT_EQ(claim.kind, Kind::Refuse) << "a ticket's claim is a directory request too";
    EXPECT_EQ(directory.seatRequests.size(), 3u);
    EXPECT_TRUE(directory.claims.empty());

    EXPECT_EQ(Decide(Random(9, 2)).kind, Kind::Wait) << "another peer has its own rate";
    now += 0.5;
    EXPECT_EQ(Decide(Random(9)).kind, Kind::Wait) << "half a second later, one more";
}

}  // namespace
}  // namespace Engine

namespace Engine {
namespace {

// A new room keeps its creator's properties wherever it opens: made here alone, placed here by
// the directory, or placed here for a creator who asked on another node and brings only its
// ticket (the properties come with the claim), or opened by another's ticket once the
// creator's ran out.
TEST_F(MatchmakerTest, ANewRoomsPropertiesGoWithItWhereverItOpens) {
    const std::map<std::string, std::string> mode = {{"mode", "royale"}};
    SeatAsk create = Create(5, "K7PQ2MXD");
    create.properties = mode;
    EXPECT_EQ(Decide(create).properties, mode) << "a node alone";

    UseDirectory();
    double now = 0;
    matchmaker.SetRequestRate(0, 1, [&] { return now; });
    create.name = "PLACEDHERE";
    ASSERT_EQ(Decide(create).kind, Kind::Wait);
    ASSERT_FALSE(directory.seatRequests.empty());
    EXPECT_EQ(directory.seatRequests.back().properties, mode) << "told to the directory with the request";
    directory.Answer(Answer(SeatAnswer::Kind::Placed, "PLACEDHERE", "t5"));
    SeatDecision placed = Next();
    EXPECT_EQ(placed.kind, Kind::Create);
    EXPECT_EQ(placed.properties, mode);

    SeatAsk traveller = Named("FROMAFAR", "c0ffee");
    traveller.peer = 2;
    ASSERT_EQ(Decide(traveller).kind, Kind::Wait);
    ClaimAnswer claimed = Claimed(1001, "FROMAFAR", "c0ffee", true);
    claimed.properties = mode;
    directory.claimAnswers.push_back(claimed);
    SeatDecision opened = Next();
    EXPECT_EQ(opened.kind, Kind::Create);
    EXPECT_EQ(opened.properties, mode) << "the creator's ticket brings none of its own";

    SeatAsk other = Named("UNOPENED", "beef");
    other.peer = 3;
    Decide(other);
    ClaimAnswer waiting = Claimed(1002, "UNOPENED", "beef", false);
    waiting.properties = mode;
    directory.claimAnswers.push_back(waiting);
    EXPECT_EQ(Next().kind, Kind::Wait);
    now += 5.1;
    SeatDecision late = Next();
    EXPECT_EQ(late.kind, Kind::Create);
    EXPECT_EQ(late.properties, mode) << "opened by another's ticket, it is still its creator's room";
}

}  // namespace
}  // namespace Engine
