// The matchmaker on its own: seat requests against a table of rooms, and the directory's answers,
// each turned into the decision the server applies.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
    {"create with no name is given one", MatchmakerTest::Create(5), Kind::Create, "room-1"},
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
    EXPECT_EQ(directory.seatRequests[0].name, "room-n1-1") << "this node's names carry its tag";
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
    {"a room placed here that nobody opened yet", MatchmakerTest::Random(6), Placed("later", 6), Kind::Create, "later",
     "", "t9"},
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

    EXPECT_EQ(matchmaker.ConfirmRejoin(1, "duo", 42).kind, Kind::Wait);
    ASSERT_EQ(directory.seatRequests.size(), 1u);
    EXPECT_EQ(directory.seatRequests[0].kind, Request::Rejoin);
    directory.Answer(Answer(SeatAnswer::Kind::Local, "duo", "t5"));
    d = Next();
    EXPECT_EQ(d.kind, Kind::Rejoin);
    EXPECT_FALSE(d.confirmWithDirectory);
    EXPECT_EQ(d.rejoinToken, 42u);
    EXPECT_EQ(d.seated, "t5");

    matchmaker.ConfirmRejoin(1, "duo", 42);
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

}  // namespace
}  // namespace Engine
