// The room server's contracts, in lockstep over the in-memory network.

#include "LockstepNet.h"

#include <optional>

#include <fmt/format.h>

#include "platform/net/StateStream.h"

namespace Engine::NetTest {
namespace {

using Body = pb::ServerMessage;

pb::Value Int(int v) {
    pb::Value value;
    value.set_int_value(v);
    return value;
}

// The position, rotation and group are fixed so that a replayed creation can be compared with
// known numbers. View ids follow the numbering used throughout: actor 1 takes 1001 and up, actor 2
// takes 2001 and up, and small ids such as 5 or 7 stand for scene views.
pb::CreateObject Creation(const std::string& templ, std::vector<uint32_t> views) {
    pb::CreateObject c;
    c.set_template_name(templ);
    c.mutable_position()->set_x(1.5f);
    c.mutable_position()->set_y(-2.0f);
    c.set_rotation(90.0f);
    c.set_group(3);
    // The order is kept, and it matters: tests recognise an object by view_ids(0), and the server
    // names a destroyed object by its first view.
    for (auto v : views) c.add_view_ids(v);
    *c.add_data() = Int(7);
    return c;
}

// Builds the body of a state message: one record per view, each with the same two floats. Only the
// ids matter to the tests that check who may stream. The batching test uses a long list to get a
// payload of a useful size.
std::string Records(std::initializer_list<uint32_t> views) {
    StateWriter writer;
    for (auto v : views) {
        writer.BeginView(v);
        writer.WriteVec2(1.0f, 2.0f);
        writer.EndView();
    }
    return writer.Records();
}

// The tests here run the server with the fixture's own configuration. Nothing moves by itself:
// messages travel when Step() or Service() is called and time passes when the clock is told to, so
// the order of calls in a test is the order of events on the server.
class RoomServerTest : public LockstepNet {
protected:
    // A raw client says this Hello right after connecting; the server's first answer to it.
    TransportEvent AnswerToHello(uint32_t version, const std::string& name) {
        // This goes straight to the transport instead of through RoomConnection, so that a test
        // can choose any version and name. The transport lives until the helper returns; the event
        // is returned by value and outlives it.
        auto transport = std::make_unique<MemoryClientTransport>(network);
        MemoryClientTransport* raw = transport.get();
        raw->Connect();
        // The server has to take in the connection first, as the first event the client polls is
        // expected to be the Connect.
        server->Service();
        TransportEvent event;
        // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns
        // void. This poll also uses up the Connect event, so that the next one yields the server's
        // answer.
        EXPECT_TRUE(raw->Poll(event, 0));
        EXPECT_EQ(event.type, TransportEvent::Type::Connect);
        pb::ClientMessage hello;
        hello.mutable_hello()->set_protocol_version(version);
        hello.mutable_hello()->set_client_name(name);
        std::string bytes = hello.SerializeAsString();
        // The span only points into bytes, so the string has to stay alive for the whole call.
        raw->Send(Channel::Reliable, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        server->Service();
        // Cleared so that a missing answer cannot pass off the earlier Connect event as the
        // server's reply.
        event = {};
        EXPECT_TRUE(raw->Poll(event, 0));
        return event;
    }
};

// ---- connection ----

TEST_F(RoomServerTest, WelcomesAClientSpeakingItsProtocol) {
    TestClient& a = Connect("a");
    EXPECT_TRUE(a.welcomed);
    EXPECT_TRUE(a->IsConnected());
    EXPECT_EQ(server->PeerCount(), 1u);
}

TEST_F(RoomServerTest, DisconnectsAnOtherProtocolVersionWithItsCause) {
    // One above the current version is the nearest mismatch, so the server must compare for
    // equality or an upper bound, not just for a minimum.
    TransportEvent event = AnswerToHello(PROTOCOL_VERSION + 1, "");
    EXPECT_EQ(event.type, TransportEvent::Type::Disconnect);
    // The reason travels as a plain number in the transport event and is turned back into the enum
    // here.
    EXPECT_EQ(DisconnectCause(event.reason), DisconnectCause::VersionMismatch);
    EXPECT_TRUE(log.Contains("VersionMismatch"));
}

// A Hello the server cannot take is answered at once with its cause, not left to time out.
TEST_F(RoomServerTest, DisconnectsAHelloWithAnUnusableNameWithItsCause) {
    // One character over the length limit, then two control characters from either end of the
    // ASCII range: 0x07 lies below the printable characters and 0x7f just above them.
    for (std::string name : {std::string(MAX_NAME_LENGTH + 1, 'n'), std::string("bell\x07"), std::string("del\x7f")}) {
        // Adds the name to any failure message, since all three rounds share the same checks.
        SCOPED_TRACE(name);
        TransportEvent event = AnswerToHello(PROTOCOL_VERSION, name);
        EXPECT_EQ(event.type, TransportEvent::Type::Disconnect);
        EXPECT_EQ(DisconnectCause(event.reason), DisconnectCause::InvalidHello);
    }
    EXPECT_TRUE(log.Contains("InvalidHello"));
}

TEST_F(RoomServerTest, DisconnectsAPeerThatNeverSaysHello) {
    auto transport = std::make_unique<MemoryClientTransport>(network);
    MemoryClientTransport* raw = transport.get();
    raw->Connect();
    // Lets the server see the peer before time moves on; otherwise the connection and its expiry
    // would fall into the same pass.
    server->Service();
    // One second beyond the limit, so the result does not hang on how the exact boundary is
    // compared.
    clock.Advance(m_config.helloTimeout + 1);
    server->Service();
    TransportEvent event;
    raw->Poll(event, 0);  // the connect
    // Fatal on failure, because the event would still hold the Connect and its reason would mean
    // nothing.
    ASSERT_TRUE(raw->Poll(event, 0));
    EXPECT_EQ(DisconnectCause(event.reason), DisconnectCause::HandshakeTimeout);
}

TEST_F(RoomServerTest, ReportsConnectFailedWithoutAServer) {
    // A separate network, as the fixture's own already has a server listening on it.
    auto lonely = MemoryNetwork::Create();
    RoomConnection connection(std::make_unique<MemoryClientTransport>(lonely), clientLog, clock.Source());
    std::vector<DisconnectCause> causes;
    // Only the second handler, the one for disconnects, is set. The other two stay null because
    // this connection gets no further than its failed attempt.
    connection.SetHandlers({nullptr, [&](DisconnectCause c) { causes.push_back(c); }, nullptr});
    EXPECT_FALSE(connection.Connect());
    connection.Service();
    // The failure shows twice, as the return value of Connect() and through the handler, but the
    // handler must have run exactly once after both calls.
    ASSERT_EQ(causes.size(), 1u);
    EXPECT_STREQ(DisconnectCauseName(causes[0]), "ConnectFailed");
}

// ---- matchmaking ----

struct MatchCase {
    const char* name;
    uint32_t roomCapacity;
    int roomPlayers;  // participants already inside
    bool open;
    bool visible;
    uint32_t requested;
    bool joins;
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class MatchmakingTest : public LockstepNet, public ::testing::WithParamInterface<MatchCase> {};

// The room is brought into the state of the case first, and only then does the seeker connect and
// ask. A refusal must come as a message and leave the seeker outside.
TEST_P(MatchmakingTest, JoinsOnlyAnOpenVisibleRoomWithFreeSeatsAndTheSameCapacity) {
    const MatchCase& c = GetParam();
    TestClient& host = Connect("host");
    host->CreateRoom("r", c.roomCapacity);
    Step();
    // Starts at 1 because the host already counts as a participant: with roomPlayers 2, one more
    // client joins.
    for (int i = 1; i < c.roomPlayers; ++i) {
        Connect("p")->JoinRandomRoom(c.roomCapacity);
        Step();
    }
    if (!c.open || !c.visible) {
        // Done after the room is filled, since the joins above use matchmaking themselves and
        // would be refused by a closed or hidden room.
        host->SetRoomFlags(c.open, c.visible);
        Step();
    }
    TestClient& seeker = Connect("seeker");
    seeker->JoinRandomRoom(c.requested);
    Step();
    if (c.joins) {
        EXPECT_EQ(seeker.room, "r");
    } else {
        ASSERT_NE(seeker.Last(Body::kJoinRandomFailed), nullptr);
        EXPECT_EQ(seeker.Latest(Body::kJoinRandomFailed).join_random_failed().message(), "no match");
        EXPECT_TRUE(seeker.room.empty());
    }
}

// The closed and hidden rooms hold 2 of 5, so a lack of seats cannot be what refuses the seeker.
// The last two cases show that 0 is matched like any other capacity: a seeker for 0 finds a room
// of 0, while a seeker for 5 does not, although that room has space.
INSTANTIATE_TEST_SUITE_P(Rooms, MatchmakingTest,
                         ::testing::Values(MatchCase{"free_seat", 2, 1, true, true, 2, true},
                                           MatchCase{"other_capacity", 2, 1, true, true, 5, false},
                                           MatchCase{"full", 2, 2, true, true, 2, false},
                                           MatchCase{"closed", 5, 2, false, true, 5, false},
                                           MatchCase{"hidden", 5, 2, true, false, 5, false},
                                           MatchCase{"no_limit_room_for_no_limit", 0, 3, true, true, 0, true},
                                           MatchCase{"no_limit_room_is_not_capacity_5", 0, 1, true, true, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Joining one room by its name: that room when it is open with a free seat, whatever its
// visibility; otherwise a refusal that says why, and never another room.
struct NamedJoinCase {
    const char* name;
    const char* asked;  // the room name asked for; the room on the server is "r"
    int roomPlayers;    // participants already inside "r" (capacity 3); 0: "r" was left by all
    bool open;
    bool visible;
    bool joins;
    const char* refusal;  // a fragment of the refusal's message
    friend void PrintTo(const NamedJoinCase& c, std::ostream* os) { *os << c.name; }
};

class NamedJoinTest : public LockstepNet, public ::testing::WithParamInterface<NamedJoinCase> {};

// Unlike matchmaking, a join by name finds a hidden room. The second room is there as a
// temptation: its capacity and flags would suit the bot, so a server that fell back to matchmaking
// would show up here.
TEST_P(NamedJoinTest, JoinsThatRoomOnlyWhenOpenWithAFreeSeat) {
    const NamedJoinCase& c = GetParam();
    TestClient& host = Connect("host");
    host->CreateRoom("r", 3);
    Step();
    // For roomPlayers 0 and 1 the loop does not run. With 3, two clients join the host and the
    // room of capacity 3 is full.
    for (int i = 1; i < c.roomPlayers; ++i) {
        Connect("p")->JoinRandomRoom(3);
        Step();
    }
    if (!c.open || !c.visible) {
        host->SetRoomFlags(c.open, c.visible);
        Step();
    }
    if (c.roomPlayers == 0) {
        // The host is alone here, so its leaving removes the room; the later join must then be
        // told that no such room exists.
        host->LeaveRoom();
        Step();
    }
    // Another open room of the same capacity that a refused join must not fall back on.
    Connect("other")->CreateRoom("elsewhere", 3);
    Step();
    // Taken after the setup, so the comparison at the end measures the bot's request alone.
    uint64_t invalidBefore = Drops(DropReason::Invalid);
    TestClient& bot = Connect("bot");
    bot->JoinRoom(c.asked);
    Step();
    if (c.joins) {
        EXPECT_EQ(bot.room, "r");
        EXPECT_FALSE(bot.Latest(Body::kJoined).joined().created());
        // The count given by the case plus the bot itself.
        EXPECT_EQ(Room("r").players, c.roomPlayers + 1);
    } else {
        EXPECT_TRUE(bot.room.empty()) << "joined " << bot.room;
        EXPECT_NE(bot.Latest(Body::kJoinRoomFailed).join_room_failed().message().find(c.refusal), std::string::npos)
            << bot.Latest(Body::kJoinRoomFailed).join_room_failed().message();
        // Still just its creator: the refused bot was not placed there.
        EXPECT_EQ(Room("elsewhere").players, 1);
    }
    EXPECT_EQ(Drops(DropReason::Invalid), invalidBefore) << "a refused join is an answer, not bad input";
}

// "hidden_but_open" is let in although the same flags turn a matchmaking seeker away. A room both
// closed and hidden is reported as closed, and a room that everyone left gets the same answer as
// one that never existed.
INSTANTIATE_TEST_SUITE_P(Rooms, NamedJoinTest,
                         ::testing::Values(NamedJoinCase{"free_seat", "r", 1, true, true, true, ""},
                                           NamedJoinCase{"hidden_but_open", "r", 2, true, false, true, ""},
                                           NamedJoinCase{"full", "r", 3, true, true, false, "is full"},
                                           NamedJoinCase{"closed", "r", 1, false, true, false, "is closed"},
                                           NamedJoinCase{"closed_and_hidden", "r", 2, false, false, false, "is closed"},
                                           NamedJoinCase{"gone", "r", 0, true, true, false, "no room 'r'"},
                                           NamedJoinCase{"never_was", "nowhere", 1, true, true, false, "no room 'nowhere'"}),
                         [](const auto& info) { return std::string(info.param.name); });

// These requests are counted as invalid input, in contrast to a well-formed join that merely finds
// the room full, closed or gone. The sender still gets a JoinRoomFailed, so a client is not left
// waiting.
TEST_F(RoomServerTest, ANamedJoinFromInsideARoomOrWithABadNameIsRefusedAsBadInput) {
    TestClient& host = Connect("host");
    host->CreateRoom("r", 3);
    Step();
    host->JoinRoom("r");
    TestClient& nameless = Connect("nameless");
    nameless->JoinRoom("");
    TestClient& unprintable = Connect("unprintable");
    // The length is passed explicitly, so the string is exactly the letter and the control
    // character after it.
    unprintable->JoinRoom(std::string("r\x01", 2));
    Step();
    EXPECT_EQ(Drops(DropReason::Invalid), 3u);
    // The host asked for the room it was already in: it is neither counted twice nor put out.
    EXPECT_EQ(Room("r").players, 1);
    for (TestClient* c : {&host, &nameless, &unprintable}) EXPECT_NE(c->Last(Body::kJoinRoomFailed), nullptr) << c->name;
    EXPECT_TRUE(nameless.room.empty());
    EXPECT_TRUE(unprintable.room.empty());
}

// The usual path of a first player: search, be told there is nothing, then create. Actor numbers
// start at 1, and the creator gets the first one together with the host role.
TEST_F(RoomServerTest, NoRoomAnswersNoMatchThenCreateMakesTheCreatorHost) {
    TestClient& a = Connect("a");
    a->JoinRandomRoom(2);
    Step();
    ASSERT_NE(a.Last(Body::kJoinRandomFailed), nullptr);
    a->CreateRoom("", 2);
    Step();
    const auto* joined = a.Last(Body::kJoined);
    ASSERT_NE(joined, nullptr);
    EXPECT_TRUE(joined->joined().created());
    EXPECT_EQ(joined->joined().actor(), 1u);
    EXPECT_EQ(joined->joined().room().host(), 1u);
    // No name was asked for, so the server had to choose one and report it in the reply.
    EXPECT_FALSE(joined->joined().room().name().empty());
    EXPECT_TRUE(joined->joined().room().open());
    EXPECT_TRUE(joined->joined().room().visible());
}

TEST_F(RoomServerTest, TwoModesOfEqualCapacityShareOnePool) {
    // PvP and fighting both ask for capacity 2: the second one lands in the first one's room.
    TestClient& pvp = Matchmake("pvp", 2);
    TestClient& fighting = Matchmake("fighting", 2);
    EXPECT_EQ(pvp.room, fighting.room);
    EXPECT_EQ(fighting.actor, 2u);
    // The first client is told once about the second, and gets no such message about its own
    // arrival.
    EXPECT_EQ(pvp.Count(Body::kPlayerEntered), 1);
    EXPECT_EQ(Room(pvp.room).players, 2);
}

// Both rooms have one of three seats taken and suit the seeker equally, so their age has to
// decide. The creates arrive in the same step, "first" ahead of "second".
TEST_F(RoomServerTest, FillsTheOldestRoomFirst) {
    TestClient& a = Connect("a");
    a->CreateRoom("first", 3);
    TestClient& b = Connect("b");
    b->CreateRoom("second", 3);
    Step();
    TestClient& c = Connect("c");
    c->JoinRandomRoom(3);
    Step();
    EXPECT_EQ(c.room, "first");
}

// Two unnamed creates of equal capacity stay separate rooms here because neither client searched
// before. After a failed search the second would have been put into the first one's room, as the
// race tests below show.
TEST_F(RoomServerTest, NamesUnnamedRoomsAndRefusesATakenName) {
    TestClient& a = Connect("a");
    a->CreateRoom("", 2);
    TestClient& b = Connect("b");
    b->CreateRoom("", 2);
    TestClient& c = Connect("c");
    c->CreateRoom("taken", 2);
    TestClient& d = Connect("d");
    // Makes sure that the room called "taken" exists before d asks for the same name.
    Step();
    d->CreateRoom("taken", 2);
    Step();
    EXPECT_NE(a.room, b.room);
    ASSERT_NE(d.Last(Body::kCreateRoomFailed), nullptr);
    EXPECT_NE(d.Latest(Body::kCreateRoomFailed).create_room_failed().message().find("taken"), std::string::npos);
    EXPECT_TRUE(d.room.empty());
}

// ---- seekers racing ----

// Seekers who all press the same mode at once: every join-random reaches the server before any
// create, so each is told "no match" and each then asks for a room of its own.
struct RaceCase {
    const char* name;
    // Both the search and the later create ask for this capacity; 0 means no limit.
    uint32_t capacity;
    int seekers;
    std::vector<int> roomSizes;  // participants per room, oldest room first
    // gtest finds this by argument-dependent lookup and prints the case by its name instead of
    // dumping its bytes.
    friend void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }
};

class SeekersRaceTest : public LockstepNet, public ::testing::WithParamInterface<RaceCase> {};

// Every seeker does the same two things, and the separate loops with a Step() between them make
// the race repeatable. The server has to fold the creates into rooms one after another as it
// handles them.
TEST_P(SeekersRaceTest, MeetInAsFewRoomsAsTheCapacityAllows) {
    const RaceCase& c = GetParam();
    std::vector<TestClient*> seekers;
    for (int i = 0; i < c.seekers; ++i) seekers.push_back(&Connect("s" + std::to_string(i)));
    // All searches are queued before the server runs. A Step() inside this loop would still find
    // no room, but the point is that nobody creates one before the last search is answered.
    for (TestClient* s : seekers) (*s)->JoinRandomRoom(c.capacity);
    Step();
    for (TestClient* s : seekers) ASSERT_NE(s->Last(Body::kJoinRandomFailed), nullptr) << s->name;
    // Each of these asks for a new room, yet a seeker may end up in one opened by an earlier
    // create from this same loop.
    for (TestClient* s : seekers) (*s)->CreateRoom("", c.capacity);
    Step();

    std::vector<int> sizes;
    for (const auto& room : server->Rooms()) sizes.push_back(room.players);
    // Compares the number of rooms, their sizes and their order at once.
    EXPECT_EQ(sizes, c.roomSizes);
    for (TestClient* s : seekers) {
        const pb::ServerMessage* joined = s->Last(Body::kJoined);
        ASSERT_NE(joined, nullptr) << s->name;
        auto room = server->FindRoom(s->room);
        ASSERT_TRUE(room.has_value()) << s->name;
        // Whoever made the room is its host and actor 1; everyone else joined it and is told so.
        bool created = joined->joined().created();
        // The two must agree in both directions: a client folded into another's room must not be
        // told that it created it, and a creator must not get a later actor number.
        EXPECT_EQ(created, joined->joined().actor() == 1) << s->name;
        EXPECT_EQ(joined->joined().room().host(), 1u) << s->name;
        EXPECT_EQ(room->host, 1u) << s->name;
        EXPECT_EQ(s->Count(Body::kCreateRoomFailed), 0) << s->name;
    }
}

// In "three_for_pairs" the first create opens a room, the second takes its free seat, and the
// third finds it full and opens another, which gives {2, 1}. With capacity 1 the creator fills the
// room at once, so each seeker stays alone. Without a limit, all four meet in one room.
INSTANTIATE_TEST_SUITE_P(SameTick, SeekersRaceTest,
                         ::testing::Values(RaceCase{"pvp_pair", 2, 2, {2}},
                                           RaceCase{"battle_royale_three", 5, 3, {3}},
                                           RaceCase{"three_for_pairs", 2, 3, {2, 1}},
                                           RaceCase{"practice_stays_alone", 1, 2, {1, 1}},
                                           RaceCase{"no_limit", 0, 4, {4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same race as above, followed in detail for two clients: what the folded client is told, what
// the host is told, and what the server records.
TEST_F(RoomServerTest, TheSeekerFoldedIntoARacersRoomIsAGuestThatTheHostSeesArrive) {
    TestClient& a = Connect("a");
    TestClient& b = Connect("b");
    a->JoinRandomRoom(2);
    b->JoinRandomRoom(2);
    Step();
    a->CreateRoom("", 2);
    b->CreateRoom("", 2);
    Step();
    ASSERT_FALSE(a.room.empty());
    EXPECT_EQ(b.room, a.room);
    EXPECT_EQ(server->RoomCount(), 1u);
    const pb::ServerMessage* joined = b.Last(Body::kJoined);
    ASSERT_NE(joined, nullptr);
    EXPECT_FALSE(joined->joined().created());
    EXPECT_EQ(joined->joined().actor(), 2u);
    const auto& info = joined->joined().room();
    EXPECT_EQ(info.host(), 1u);
    EXPECT_EQ(info.capacity(), 2u);
    // The reply to the guest lists both participants in order of arrival, itself included, so it
    // knows the whole room from this one message.
    ASSERT_EQ(info.participants_size(), 2);
    EXPECT_EQ(info.participants(0).name(), "a");
    EXPECT_EQ(info.participants(1).name(), "b");
    const pb::ServerMessage* entered = a.Last(Body::kPlayerEntered);
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->player_entered().participant().actor(), 2u);
    EXPECT_TRUE(log.Contains("after finding none"));
    // The second create was answered by a join, which does not count as a dropped message.
    EXPECT_EQ(server->Stats().Dropped(), 0u);
}

// A create after a failed join-random only takes a room that join-random itself would have
// found; anything else is a room of its own, as asked.
enum class EarlierRoom { AsMade, Full, Closed, Hidden };

struct LaterCreateCase {
    const char* name;
    std::optional<uint32_t> seeks;  // the capacity the later creator's join-random found none of
    EarlierRoom earlier;            // the racer's room of capacity 2 by the time the create comes
    std::string roomName;
    // The capacity the later create asks for, which need not be the one it searched for.
    uint32_t capacity;
    bool open;
    bool visible;
    bool joinsEarlierRoom;
    friend void PrintTo(const LaterCreateCase& c, std::ostream* os) { *os << c.name; }
};

class LaterCreateTest : public LockstepNet, public ::testing::WithParamInterface<LaterCreateCase> {};

// Fixes the conditions under which a create may turn into a join: the client searched before and
// found nothing, the create asks for an unnamed, open and visible room of the capacity it sought,
// and the earlier room can still be found by matchmaking.
TEST_P(LaterCreateTest, JoinsTheEarlierRoomOnlyWhereAJoinRandomWould) {
    const LaterCreateCase& c = GetParam();
    TestClient& host = Connect("host");
    TestClient& later = Connect("later");
    // Sent before any room exists, so the search is sure to fail. Without a value the client does
    // not search, and its later create has nothing to follow up on.
    if (c.seeks) later->JoinRandomRoom(*c.seeks);
    host->JoinRandomRoom(2);
    Step();
    host->CreateRoom("", 2);
    Step();
    ASSERT_FALSE(host.room.empty());
    switch (c.earlier) {
        case EarlierRoom::AsMade: break;
        // The host and this client fill both seats.
        case EarlierRoom::Full: Connect("third")->JoinRandomRoom(2); break;
        // The flag passed as nullopt is left as it was, so each of these two cases changes a
        // single property.
        case EarlierRoom::Closed: host->SetRoomFlags(false, std::nullopt); break;
        case EarlierRoom::Hidden: host->SetRoomFlags(std::nullopt, false); break;
    }
    // The change to the earlier room has to be in force before the later create arrives.
    Step();
    later->CreateRoom(c.roomName, c.capacity, c.open, c.visible);
    Step();
    const pb::ServerMessage* joined = later.Last(Body::kJoined);
    ASSERT_NE(joined, nullptr);
    if (c.joinsEarlierRoom) {
        EXPECT_EQ(later.room, host.room);
        EXPECT_FALSE(joined->joined().created());
        // What follows describes a room of the client's own and does not hold for a guest.
        return;
    }
    EXPECT_NE(later.room, host.room);
    EXPECT_TRUE(joined->joined().created());
    EXPECT_EQ(joined->joined().actor(), 1u);
    EXPECT_EQ(joined->joined().room().capacity(), c.capacity);
    EXPECT_EQ(joined->joined().room().open(), c.open);
    EXPECT_EQ(joined->joined().room().visible(), c.visible);
    if (!c.roomName.empty()) {
        EXPECT_EQ(later.room, c.roomName);
    }
}

// Each case after the first changes one input of "racing_seeker", so a failure points at the
// single condition that was missed. For example, "sought_another_capacity" searches for 5 but
// creates for 2, and must not use the earlier room of 2.
INSTANTIATE_TEST_SUITE_P(
    Rooms, LaterCreateTest,
    ::testing::Values(LaterCreateCase{"racing_seeker", 2u, EarlierRoom::AsMade, "", 2, true, true, true},
                      LaterCreateCase{"named_room", 2u, EarlierRoom::AsMade, "mine", 2, true, true, false},
                      LaterCreateCase{"closed_room", 2u, EarlierRoom::AsMade, "", 2, false, true, false},
                      LaterCreateCase{"hidden_room", 2u, EarlierRoom::AsMade, "", 2, true, false, false},
                      LaterCreateCase{"sought_another_capacity", 5u, EarlierRoom::AsMade, "", 2, true, true, false},
                      LaterCreateCase{"no_join_random_first", std::nullopt, EarlierRoom::AsMade, "", 2, true, true, false},
                      LaterCreateCase{"earlier_room_full", 2u, EarlierRoom::Full, "", 2, true, true, false},
                      LaterCreateCase{"earlier_room_closed", 2u, EarlierRoom::Closed, "", 2, true, true, false},
                      LaterCreateCase{"earlier_room_hidden", 2u, EarlierRoom::Hidden, "", 2, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- participants and host ----

TEST_F(RoomServerTest, HostLeavingHandsTheRoomToTheLongestPresentParticipant) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    TestClient& c = Matchmake("c", 0);
    ASSERT_EQ(c.actor, 3u);
    // Drops the messages from the joins, so that the checks below see only what the leaving
    // caused.
    ClearInboxes();

    a->LeaveRoom();
    Step();
    ASSERT_NE(a.Last(Body::kLeftRoom), nullptr);
    for (TestClient* other : {&b, &c}) {
        ASSERT_NE(other->Last(Body::kHostChanged), nullptr);
        EXPECT_EQ(other->Latest(Body::kHostChanged).host_changed().actor(), 2u);
        ASSERT_NE(other->Last(Body::kPlayerLeft), nullptr);
        EXPECT_EQ(other->Latest(Body::kPlayerLeft).player_left().actor(), 1u);
        // Inactive means that the leaver stays on the room's list for a while and may come back.
        // It is sent again with false once it is gone for good.
        EXPECT_TRUE(other->Latest(Body::kPlayerLeft).player_left().inactive());
    }
    EXPECT_EQ(Room(b.room).host, 2u);

    b->LeaveRoom();
    Step();
    EXPECT_EQ(c.Latest(Body::kHostChanged).host_changed().actor(), 3u);

    // A later arrival gets the next actor number and sees the leavers as inactive.
    TestClient& d = Matchmake("d", 0);
    EXPECT_EQ(d.room, c.room);
    // The numbers of leavers are not handed out again while they are listed: 1 and 2 have left and
    // 3 is present, so the next is 4.
    EXPECT_EQ(d.actor, 4u);
    const auto& info = d.Latest(Body::kJoined).joined().room();
    EXPECT_EQ(info.host(), 3u);
    // Two leavers and two present, in the order of their actor numbers, which is why the first two
    // entries are the inactive ones.
    ASSERT_EQ(info.participants_size(), 4);
    EXPECT_FALSE(info.participants(0).active());
    EXPECT_FALSE(info.participants(1).active());
    EXPECT_TRUE(info.participants(2).active());
    EXPECT_TRUE(info.participants(3).active());
}

TEST_F(RoomServerTest, NonHostLeavingKeepsTheHost) {
    TestClient& a = Matchmake("a", 3);
    TestClient& b = Matchmake("b", 3);
    ClearInboxes();
    b->LeaveRoom();
    b->LeaveRoom();  // repeated: harmless
    Step();
    EXPECT_EQ(a.Count(Body::kHostChanged), 0);
    // The second leave has no effect at all: no further message to the others, no second answer to
    // the sender, and no entry among the dropped messages.
    EXPECT_EQ(a.Count(Body::kPlayerLeft), 1);
    EXPECT_EQ(b.Count(Body::kLeftRoom), 1);
    EXPECT_EQ(server->Stats().Dropped(), 0u);
}

TEST_F(RoomServerTest, ADisconnectLeavesTheRoomAndTheLastLeaverClosesIt) {
    TestClient& a = Matchmake("a", 2);
    TestClient& b = Matchmake("b", 2);
    // Copied, because the name is still needed after the client has left and the room is gone.
    std::string room = a.room;
    // Cuts the connection without a LeaveRoom first; the others must be told just as for an
    // ordinary leave.
    b->Disconnect();
    Step();
    EXPECT_EQ(a.Latest(Body::kPlayerLeft).player_left().actor(), 2u);
    EXPECT_EQ(Room(room).players, 1);
    a->LeaveRoom();
    Step();
    EXPECT_FALSE(server->FindRoom(room).has_value());
    EXPECT_EQ(server->RoomCount(), 0u);
}

// ---- leavers ----

// One client joining and leaving a room again and again: the room's list keeps a bounded
// number of its inactive leavers, and none past their time to live.
struct ChurnCase {
    const char* name;
    int cycles;
    double secondsAfter;  // before the late arrival comes
    int inactiveKept;     // what the late arrival sees of the leavers
    friend void PrintTo(const ChurnCase& c, std::ostream* os) { *os << c.name; }
};

class ChurnTest : public LockstepNet, public ::testing::WithParamInterface<ChurnCase> {};

// Each cycle joins as a newcomer without a token and so leaves another inactive entry behind. The
// test looks at the list from both sides: what a late arrival is given, and what the host was told
// along the way.
TEST_P(ChurnTest, TheRoomKeepsOnlyRecentLeaversAndABoundedNumberOfThem) {
    const ChurnCase& c = GetParam();
    TestClient& host = Matchmake("host", 0);
    TestClient& churner = Connect("churner");
    for (int i = 0; i < c.cycles; ++i) {
        churner->JoinRandomRoom(0);
        Step();
        // Also shows that the host's room was found again; a refused join would leave the churner
        // without a room and the counts below without meaning.
        ASSERT_EQ(churner.room, host.room) << "cycle " << i;
        churner->LeaveRoom();
        Step();
        // These half seconds add up: the oldest of n kept leavers is about n / 2 seconds old at
        // the end. The time to live has to exceed that for the largest number kept, or the cases
        // "within their time" would fail.
        clock.Advance(0.5);  // the rate limit's tokens come back
    }
    clock.Advance(c.secondsAfter);
    // Gives the server a pass at the new time before the late client connects, so that expired
    // leavers can be removed.
    server->Service();
    TestClient& late = Matchmake("late", 0);
    const auto& info = late.Latest(Body::kJoined).joined().room();
    int inactive = 0;
    for (auto& p : info.participants()) inactive += !p.active();
    EXPECT_EQ(inactive, c.inactiveKept);
    EXPECT_EQ(info.participants_size(), c.inactiveKept + 2);  // with the host and the late arrival
    // Those present are told when a leaver is gone for good.
    int gone = 0;
    // A message with inactive false reports a removal for good, whether it came from the bound or
    // from the time limit. The ordinary leave messages, with inactive true, add nothing here.
    for (auto* m : host.All(Body::kPlayerLeft)) gone += !m->player_left().inactive();
    // Every cycle's leaver must be either still listed or reported gone. With 5 cycles and 0 kept,
    // the host has heard of 5 removals.
    EXPECT_EQ(gone, c.cycles - c.inactiveKept);
}

// The expected numbers come from a default ServerConfig, so they follow a change of its values.
// The 123 cycles must stay above maxInactivePerRoom, or the bound would not be reached.
INSTANTIATE_TEST_SUITE_P(
    Leavers, ChurnTest,
    ::testing::Values(ChurnCase{"a_few_within_their_time", 5, 0.0, 5},
                      ChurnCase{"many_within_their_time", 123, 0.0, int(ServerConfig{}.maxInactivePerRoom)},
                      ChurnCase{"a_few_past_their_time", 5, ServerConfig{}.inactiveTtl + 1.0, 0},
                      ChurnCase{"many_past_their_time", 123, ServerConfig{}.inactiveTtl + 1.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A leaver asking to come back into its room with the token its join gave it.
struct RejoinCase {
    const char* name;
    // Compared with the server's inactiveTtl; the clock is advanced by this much in one go.
    double after;           // seconds after leaving
    bool ownToken;
    bool roomFilledMeanwhile;
    const char* refusal;    // null: back in with its actor number
    friend void PrintTo(const RejoinCase& c, std::ostream* os) { *os << c.name; }
};

class RejoinTest : public LockstepNet, public ::testing::WithParamInterface<RejoinCase> {};

TEST_P(RejoinTest, ALeaverBackWithinItsTimeKeepsItsActorNumber) {
    const RejoinCase& c = GetParam();
    TestClient& host = Matchmake("host", 3);
    TestClient& b = Matchmake("b", 3);
    ASSERT_EQ(b.actor, 2u);
    uint64_t token = b.Latest(Body::kJoined).joined().rejoin_token();
    host->CreateObject(Creation("Ball", {1001}));
    Step();
    b->LeaveRoom();
    Step();
    if (c.roomFilledMeanwhile) {
        Matchmake("c", 3);
        Matchmake("d", 3);
    }
    clock.Advance(c.after);
    server->Service();
    ClearInboxes();
    std::string room = host.room;
    b->RejoinRoom(room, c.ownToken ? token : token ^ 1, 2);
    Step();
    if (c.refusal) {
        ASSERT_NE(b.Last(Body::kJoinRoomFailed), nullptr);
        EXPECT_NE(b.Latest(Body::kJoinRoomFailed).join_room_failed().message().find(c.refusal), std::string::npos)
            << b.Latest(Body::kJoinRoomFailed).join_room_failed().message();
        EXPECT_TRUE(b.room.empty());
        EXPECT_EQ(host.Count(Body::kPlayerEntered), 0);
        return;
    }
    ASSERT_EQ(b.room, room);
    EXPECT_EQ(b.actor, 2u);
    EXPECT_FALSE(b.Latest(Body::kJoined).joined().created());
    ASSERT_NE(host.Last(Body::kPlayerEntered), nullptr);
    EXPECT_EQ(host.Latest(Body::kPlayerEntered).player_entered().participant().actor(), 2u);
    const auto& info = b.Latest(Body::kJoined).joined().room();
    ASSERT_EQ(info.participants_size(), 2);  // not listed twice
    EXPECT_TRUE(info.participants(1).active());
    auto replay = b.AfterJoin();  // the room's buffer again
    ASSERT_EQ(replay.size(), 1u);
    EXPECT_EQ(replay[0]->object_created().object().view_ids(0), 1001u);
    EXPECT_EQ(Room(room).players, 2);
}

// An expired place and a wrong token get the same refusal. In the full room, token and time are
// both good, so the refusal can only be about seats.
INSTANTIATE_TEST_SUITE_P(Leavers, RejoinTest,
                         ::testing::Values(RejoinCase{"within_its_time", 10.0, true, false, nullptr},
                                           RejoinCase{"past_its_time", ServerConfig{}.inactiveTtl + 1.0, true, false,
                                                      "no place kept"},
                                           RejoinCase{"with_another_token", 10.0, false, false, "no place kept"},
                                           RejoinCase{"into_a_room_filled_meanwhile", 10.0, true, true, "full"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- events and calls ----

TEST_F(RoomServerTest, EventsReachTheirReceiversStampedWithTheSender) {
    TestClient& a = Matchmake("a", 3);
    TestClient& b = Matchmake("b", 3);
    TestClient& c = Matchmake("c", 3);
    ClearInboxes();

    pb::Value content;
    auto* entry = content.mutable_map_value()->add_entries();
    entry->set_key("ActorNumber");
    entry->mutable_value()->set_int_value(2);
    b->RaiseEvent(0, &content, /*toAll=*/true);
    // A null content is allowed and sends the event's code alone.
    c->RaiseEvent(9, nullptr, /*toAll=*/false, /*reliable=*/false);
    Step();

    for (TestClient* t : {&a, &b, &c}) {
        auto events = t->All(Body::kEvent);
        bool fromB = false;
        for (auto* e : events) {
            if (e->event().sender() == 2) {
                fromB = true;
                EXPECT_EQ(e->event().code(), 0u);
                ASSERT_EQ(e->event().content().map_value().entries_size(), 1) << t->name;
                EXPECT_EQ(e->event().content().map_value().entries(0).key(), "ActorNumber");
            }
        }
        EXPECT_TRUE(fromB) << t->name;  // all, the sender included
    }
    // "others": not back to c; sent unreliable, arrives on the unreliable channel
    EXPECT_EQ(c.Count(Body::kEvent), 1);
    // One event from b and one from c. The latter was sent last, so it is at the back of the
    // inbox.
    ASSERT_EQ(a.Count(Body::kEvent), 2);
    EXPECT_EQ(a.inbox.back().message.event().sender(), 3u);
    EXPECT_EQ(a.inbox.back().channel, Channel::Unreliable);
}

TEST_F(RoomServerTest, CallsGoToTheOthersStampedWithSenderAndServerTime) {
    TestClient& a = Matchmake("a", 3);
    TestClient& b = Matchmake("b", 3);
    ClearInboxes();
    // Set after the joins to a value of its own, so that the time in the call can only come from
    // the server's clock at the moment of relaying.
    clock.Set(42.5);
    pb::Value arg = Int(1001);
    // View 5 is a scene view and b is not the host: calling on a scene view does not need the
    // authority that streaming its state does.
    b->RemoteCall(5, "OnGameEndRPC", pb::RPC_TARGET_ALL, std::span(&arg, 1));
    Step();
    ASSERT_EQ(a.Count(Body::kRpc), 1);
    const auto& call = a.Latest(Body::kRpc).rpc();
    EXPECT_EQ(call.sender(), 2u);
    EXPECT_EQ(call.view_id(), 5u);
    EXPECT_EQ(call.method(), "OnGameEndRPC");
    ASSERT_EQ(call.args_size(), 1);
    EXPECT_EQ(call.args(0).int_value(), 1001);
    EXPECT_DOUBLE_EQ(call.server_time(), 42.5);
    EXPECT_EQ(b.Count(Body::kRpc), 0);  // the sender ran it locally already
}

// Calls and creations share one buffer and are replayed in the order the server took them, so an
// object exists at the late client before the calls made on it arrive.
TEST_F(RoomServerTest, LateArrivalGetsSceneObjectsAndBufferedCallsInOrder) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    a->LoadScene("Pvp");
    // The scene load gets a step of its own, because a new scene empties the buffer and must not
    // come after the objects.
    Step();
    a->CreateObject(Creation("Player", {1001, 1002}));
    a->RemoteCall(1001, "SetupRPC", pb::RPC_TARGET_ALL_BUFFERED);
    a->RemoteCall(1001, "NotKept", pb::RPC_TARGET_OTHERS);
    b->CreateObject(Creation("Player", {2001}));
    b->RemoteCall(7, "SceneCall", pb::RPC_TARGET_ALL_BUFFERED);
    b->RemoteCall(2001, "SetupRPC", pb::RPC_TARGET_ALL_BUFFERED);
    b->CreateObject(Creation("Ball", {2002}));
    b->DestroyObject(2002);  // gone: neither it nor its calls replay
    Step();

    TestClient& c = Matchmake("c", 0);
    const auto& joined = c.Latest(Body::kJoined).joined();
    EXPECT_EQ(joined.room().scene(), "Pvp");
    auto replay = c.AfterJoin();
    // Eight creations and calls were sent. "NotKept" was not buffered and the ball was destroyed,
    // which would leave six with it counted as an entry; taking out its creation leaves the five
    // checked below.
    ASSERT_EQ(replay.size(), 5u);
    EXPECT_EQ(replay[0]->object_created().object().view_ids(0), 1001u);
    EXPECT_EQ(replay[0]->object_created().sender(), 1u);
    EXPECT_EQ(replay[0]->object_created().object().template_name(), "Player");
    EXPECT_FLOAT_EQ(replay[0]->object_created().object().position().x(), 1.5f);
    EXPECT_EQ(replay[1]->rpc().method(), "SetupRPC");
    EXPECT_EQ(replay[1]->rpc().view_id(), 1001u);
    EXPECT_EQ(replay[2]->object_created().object().view_ids(0), 2001u);
    EXPECT_EQ(replay[3]->rpc().method(), "SceneCall");
    EXPECT_EQ(replay[3]->rpc().sender(), 2u);
    EXPECT_EQ(replay[4]->rpc().view_id(), 2001u);
}

// All three of b's entries vanish: the object, the call on it, and also the call on scene view 3,
// which would otherwise outlive its sender.
TEST_F(RoomServerTest, ALeaversObjectsAndCallsAreDestroyedAndNotReplayed) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    b->CreateObject(Creation("Player", {2001}));
    b->RemoteCall(2001, "SetupRPC", pb::RPC_TARGET_ALL_BUFFERED);
    b->RemoteCall(3, "SceneCall", pb::RPC_TARGET_ALL_BUFFERED);
    Step();
    ClearInboxes();
    b->LeaveRoom();
    Step();
    ASSERT_NE(a.Last(Body::kObjectDestroyed), nullptr);
    // The others are told once by the object's first view and can remove it, while the calls need
    // no message, as they are not replayed any more.
    EXPECT_EQ(a.Latest(Body::kObjectDestroyed).object_destroyed().view_id(), 2001u);
    TestClient& c = Matchmake("c", 0);
    EXPECT_TRUE(c.AfterJoin().empty());
    EXPECT_EQ(Room(a.room).buffered, 0u);
}

TEST_F(RoomServerTest, ANewSceneStartsWithAnEmptyBuffer) {
    TestClient& a = Matchmake("a", 0);
    a->CreateObject(Creation("Player", {1001}));
    a->RemoteCall(1001, "SetupRPC", pb::RPC_TARGET_ALL_BUFFERED);
    Step();
    // The object and the call on it each count as one entry.
    EXPECT_EQ(Room(a.room).buffered, 2u);
    a->LoadScene("Menu");
    Step();
    EXPECT_EQ(Room(a.room).buffered, 0u);
    TestClient& b = Matchmake("b", 0);
    EXPECT_EQ(b.Latest(Body::kJoined).joined().room().scene(), "Menu");
    EXPECT_TRUE(b.AfterJoin().empty());
}

TEST_F(RoomServerTest, CallsForUnknownViewsAreDropped) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    // The id lies in a's own number range, but no object was created with it. That makes the call
    // invalid rather than unauthorized.
    a->RemoteCall(1005, "Nobody", pb::RPC_TARGET_ALL_BUFFERED);
    Step();
    EXPECT_EQ(b.Count(Body::kRpc), 0);
    EXPECT_EQ(Drops(DropReason::Invalid), 1u);
    EXPECT_EQ(Room(a.room).buffered, 0u);
}

TEST_F(RoomServerTest, RoomBufferIsBounded) {
    m_config.maxRoomBufferEntries = 3;
    m_config.unlimitedRoomSeats = 1;  // one share: the whole buffer
    // The limits are handed over when the server is built, so it is replaced here. This has to
    // come before the first client connects, since peers and rooms live in the server object.
    server = std::make_unique<RoomServer>(*serverTransport, log, m_config, clock.Source());
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    for (int i = 0; i < 5; ++i) a->RemoteCall(1, "Buffered", pb::RPC_TARGET_ALL_BUFFERED);
    Step();
    EXPECT_EQ(b.Count(Body::kRpc), 5);  // present participants still get every call
    // Five calls were sent and the first three kept; the other two are counted as BufferFull
    // although they were relayed.
    EXPECT_EQ(Room(a.room).buffered, 3u);
    EXPECT_EQ(Drops(DropReason::BufferFull), 2u);
}

// One participant filling the room buffer with tiny buffered calls keeps only its share: the
// host's later objects and setup calls are still kept, and later arrivals get them.
struct ShareCase {
    const char* name;
    uint32_t capacity;  // 0: no limit
    friend void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }
};

class BufferShareTest : public LockstepNet, public ::testing::WithParamInterface<ShareCase> {
protected:
    // The squatter sends faster than any rate limit allows; here only the buffer is under test.
    static ServerConfig Unthrottled() {
        // Static, because it is called for the base class's constructor argument, before any part
        // of the fixture exists.
        ServerConfig config;
        config.messageRate = config.messageBurst = 1e9;
        config.roomRatePerSeat = config.roomBurstPerSeat = 1e9;
        return config;
    }
    BufferShareTest() : LockstepNet(Unthrottled()) {}
};

// Whether an entry is kept depends on its sender's share, not on the buffer as a whole, so one
// participant cannot use up the space of the others.
TEST_P(BufferShareTest, ASquattersCallsAreKeptUpToItsShareAndLaterArrivalsStillGetTheHostsObjects) {
    const ShareCase& c = GetParam();
    TestClient& host = Matchmake("host", c.capacity);
    TestClient& squatter = Matchmake("squatter", c.capacity);
    ASSERT_EQ(squatter.room, host.room);
    // A room without a limit has no seat count to divide by, so the configured number stands in
    // for it.
    size_t seats = c.capacity ? c.capacity : m_config.unlimitedRoomSeats;
    // Whole-number division, rounded down. In RoomBufferIsBounded above, 3 entries and 1 seat give
    // a share of 3.
    size_t share = m_config.maxRoomBufferEntries / seats;
    // More than the entire buffer holds, so that without shares the squatter alone would have
    // filled it before the host sends anything.
    const int SENT = int(m_config.maxRoomBufferEntries) + 50;
    for (int i = 0; i < SENT; ++i) {
        squatter->RemoteCall(7, "TinyRPC", pb::RPC_TARGET_ALL_BUFFERED);
        // Delivers the calls in portions instead of letting them all pile up for one step.
        if (i % 100 == 0) Step();
    }
    Step();
    host->CreateObject(Creation("Player", {1001, 1002}));
    host->RemoteCall(1001, "SetupRPC", pb::RPC_TARGET_ALL_BUFFERED);
    Step();

    TestClient& late = Matchmake("late", c.capacity);
    ASSERT_EQ(late.room, host.room);
    int squattersKept = 0;
    bool hostsObject = false, hostsSetup = false;
    for (const pb::ServerMessage* m : late.AfterJoin()) {
        if (m->has_rpc() && m->rpc().sender() == squatter.actor) ++squattersKept;
        if (m->has_object_created() && m->object_created().object().view_ids(0) == 1001) hostsObject = true;
        // Takes the value of hostsObject at that moment, so it turns true only if the object was
        // replayed before its setup call.
        if (m->has_rpc() && m->rpc().method() == "SetupRPC") hostsSetup = hostsObject;  // and after its object
    }
    EXPECT_TRUE(hostsObject);
    EXPECT_TRUE(hostsSetup);
    EXPECT_EQ(squattersKept, int(share));
    EXPECT_EQ(Drops(DropReason::BufferFull), uint64_t(SENT) - share);
    // Those present got every call, kept or not.
    EXPECT_EQ(host.Count(Body::kRpc), SENT);
    int lines = 0;
    for (auto& entry : log.Captured()) lines += entry.text.find("over its share of the room buffer") != std::string::npos;
    // Many calls were over the share, but the log has one line about it, so a flood of calls does
    // not become a flood of log lines.
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(log.Contains(fmt::format("actor {} (peer", squatter.actor)));
}

// With three seats, the host, the squatter and the late arrival just fit; a capacity below 3 would
// shut the late one out.
INSTANTIATE_TEST_SUITE_P(Rooms, BufferShareTest,
                         ::testing::Values(ShareCase{"three_seats", 3}, ShareCase{"battle_royale", 5},
                                           ShareCase{"no_limit", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- authority ----

TEST_F(RoomServerTest, OnlyTheHostLoadsScenesAndTheSceneGoesToLaterArrivals) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    // b is actor 2 and not the host. The attempt is counted, changes nothing in the room and is
    // not passed on.
    b->LoadScene("Hijack");
    Step();
    EXPECT_EQ(a.Count(Body::kSceneLoad), 0);
    EXPECT_EQ(Drops(DropReason::Unauthorized), 1u);
    EXPECT_EQ(Room(a.room).scene, "");

    a->LoadScene("Pvp");
    Step();
    ASSERT_EQ(b.Count(Body::kSceneLoad), 1);
    EXPECT_EQ(b.Latest(Body::kSceneLoad).scene_load().scene(), "Pvp");
    EXPECT_EQ(b.Latest(Body::kSceneLoad).scene_load().sender(), 1u);
    EXPECT_EQ(a.Count(Body::kSceneLoad), 0);  // the host loads it itself

    // Joined after the load was relayed, so it can learn the scene only from the room description
    // in its join reply.
    TestClient& c = Matchmake("c", 0);
    EXPECT_EQ(c.Latest(Body::kJoined).joined().room().scene(), "Pvp");
}

TEST_F(RoomServerTest, OnlyTheHostChangesOpenAndVisible) {
    TestClient& a = Matchmake("a", 5);
    TestClient& b = Matchmake("b", 5);
    ClearInboxes();
    b->SetRoomFlags(false, false);
    Step();
    EXPECT_TRUE(Room(a.room).open);
    EXPECT_EQ(Drops(DropReason::Unauthorized), 1u);
    EXPECT_EQ(a.Count(Body::kRoomFlags), 0);

    a->SetRoomFlags(false, false);
    Step();
    EXPECT_FALSE(Room(a.room).open);
    EXPECT_FALSE(Room(a.room).visible);
    for (TestClient* t : {&a, &b}) {
        // Unlike a scene load, a change of flags is also sent back to the host that asked for it.
        ASSERT_NE(t->Last(Body::kRoomFlags), nullptr);
        EXPECT_FALSE(t->Latest(Body::kRoomFlags).room_flags().open());
    }
    // After the host leaves, the new host may.
    a->LeaveRoom();
    Step();
    b->SetRoomFlags(true, std::nullopt);
    Step();
    EXPECT_TRUE(Room(b.room).open);
    // Visible was passed as nullopt and keeps the false set by the former host: the flags belong
    // to the room and not to whoever set them.
    EXPECT_FALSE(Room(b.room).visible);
}

TEST_F(RoomServerTest, OnlyTheOwnerStreamsAndDestroysItsViews) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    a->CreateObject(Creation("Player", {1001, 1002}));
    Step();
    ClearInboxes();

    b->SendState(Records({1001}));  // a's view
    b->DestroyObject(1001);
    b->SendState(Records({5}));     // a scene view, b is not the host
    Step();
    EXPECT_EQ(a.Count(Body::kState), 0);
    EXPECT_EQ(a.Count(Body::kObjectDestroyed), 0);
    // One for each of the three messages above. Neither the stream nor the destroy reached a.
    EXPECT_EQ(Drops(DropReason::Unauthorized), 3u);

    // One message may mix both kinds of views, as the sender has authority over each of them.
    a->SendState(Records({1001, 1002, 5}));  // its own views and, as host, a scene view
    Step();
    ASSERT_EQ(b.Count(Body::kState), 1);
    EXPECT_EQ(b.Latest(Body::kState).state().sender(), 1u);
    EXPECT_EQ(b.inbox.back().channel, Channel::Unreliable);
    EXPECT_EQ(a.Count(Body::kState), 0);

    a->DestroyObject(1002);  // any view of the object names it
    Step();
    ASSERT_EQ(b.Count(Body::kObjectDestroyed), 1);
    // The request said 1002, yet the others are told 1001, the first view, which is how they know
    // the object.
    EXPECT_EQ(b.Latest(Body::kObjectDestroyed).object_destroyed().view_id(), 1001u);
    EXPECT_EQ(b.Latest(Body::kObjectDestroyed).object_destroyed().sender(), 1u);
}

// Of five creations, one goes through and four are refused, two of them as unauthorized and two as
// invalid. The refused ones must not mark ids as used: 2001 can still be taken after the message
// that named it twice.
TEST_F(RoomServerTest, CreationTakesViewIdsOnlyFromTheCreatorsBlock) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    b->CreateObject(Creation("Player", {1001}));        // a's block
    b->CreateObject(Creation("Player", {2000}));        // the block's reserved zero
    b->CreateObject(Creation("Player", {2001, 2001}));  // twice
    Step();
    EXPECT_EQ(a.Count(Body::kObjectCreated), 0);
    b->CreateObject(Creation("Player", {2001}));
    b->CreateObject(Creation("Player", {2001}));  // in use
    Step();
    EXPECT_EQ(a.Count(Body::kObjectCreated), 1);
    EXPECT_EQ(Drops(DropReason::Unauthorized), 2u);
    EXPECT_EQ(Drops(DropReason::Invalid), 2u);
}

// ---- state streams and clock ----

TEST_F(RoomServerTest, StateStreamKeepsTheSendersTimeWithinBounds) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    clock.Set(100.0);
    struct Case {
        uint64_t sentMs;
        uint64_t relayedMs;
    } cases[] = {{99'900, 99'900}, {100'000, 100'000}, {500'000, 100'000}, {10'000, 100'000}};
    for (auto& c : cases) {
        pb::ClientMessage m;
        // The message is put together by hand so that the sender's time can be chosen freely.
        m.mutable_state()->set_sent_time_ms(c.sentMs);
        // No object with view 1001 was created. State is relayed all the same, since the id lies
        // in a's range, whereas a call on such a view would be dropped.
        m.mutable_state()->set_records(Records({1001}));
        a->Send(m, Channel::Unreliable);
        Step();
        ASSERT_NE(b.Last(Body::kState), nullptr);
        EXPECT_EQ(b.Latest(Body::kState).state().sent_time_ms(), c.relayedMs) << c.sentMs;
    }
}

class StateBatchingTest : public LockstepNet {
protected:
    // Turns batching on regardless of other conditions the setting may offer; the fixture's
    // remaining values stay at their defaults.
    static ServerConfig Batching() {
        ServerConfig config;
        config.stateBatching = StateBatching::Always;
        return config;
    }
    StateBatchingTest() : LockstepNet(Batching()) {}
};

// Three participants are needed, because in a room of two the server relays at once. With three, c
// receives two streams and there is something to combine.
TEST_F(StateBatchingTest, StreamsToOneParticipantLeaveTogetherAfterTheWindow) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    TestClient& c = Matchmake("c", 0);
    ClearInboxes();
    a->SendState(Records({1001}));
    b->SendState(Records({2001}));
    Step();
    EXPECT_EQ(c.Count(Body::kState), 0);  // held
    clock.Advance(m_config.stateBatchWindow);
    Step();
    // One datagram, handed on as two relays in the order they came.
    auto states = c.All(Body::kState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->state().sender(), 1u);
    EXPECT_EQ(states[1]->state().sender(), 2u);
    // a gets b's stream but not its own back.
    EXPECT_EQ(a.Count(Body::kState), 1);
    EXPECT_EQ(server->Stats().Dropped(), 0u);
}

// The clock does not move in this test, so whatever arrives has left because of its size and not
// because the window ran out.
TEST_F(StateBatchingTest, ABatchLeavesEarlyBeforeItOutgrowsADatagram) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    TestClient& c = Matchmake("c", 0);
    (void)b;
    ClearInboxes();
    std::string big = Records({1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014,
                               1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028,
                               1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042,
                               1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050});
    // Each stream is counted with 8 bytes on top of its records. If the limit were 1000 and the
    // records 492 bytes, two would fit.
    int fit = int(m_config.stateBatchBytes / (big.size() + 8));
    // Sends one more than fits. The extra one pushes the full batch out and is itself held back.
    for (int i = 0; i <= fit; ++i) a->SendState(big);
    Step();
    EXPECT_EQ(c.Count(Body::kState), fit);  // the last one waits for the next batch
}

// With a single receiver per stream there is nothing to combine, so waiting would only add delay.
// The stream arrives without the clock being advanced, even though batching is set to Always.
TEST_F(StateBatchingTest, TwoParticipantRoomsRelayAtOnce) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    a->SendState(Records({1001}));
    Step();
    EXPECT_EQ(b.Count(Body::kState), 1);
}

TEST_F(StateBatchingTest, HeldStreamsOfALeaverGoWithIt) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    TestClient& c = Matchmake("c", 0);
    ClearInboxes();
    a->SendState(Records({1001}));
    Step();
    // Leaves while a's stream is still held for it, before the window has passed.
    c->LeaveRoom();
    Step();
    clock.Advance(m_config.stateBatchWindow);
    Step();
    EXPECT_EQ(c.Count(Body::kState), 0);
    // The same stream was held for b too, and c's leaving must not take that copy with it.
    EXPECT_EQ(b.Count(Body::kState), 1);
}

TEST_F(RoomServerTest, ClientEstimatesTheServerClockFromTheShortestRoundTrip) {
    // The client's own clock runs 1000 s behind the server's.
    ManualClock local;
    local.Set(5.0);
    clock.Set(1005.0);
    // Moves both clocks by the same amount, so the offset the client has to find stays at exactly
    // 1000 s.
    auto advance = [&](double s) {
        local.Advance(s);
        clock.Advance(s);
    };
    RoomConnection connection(std::make_unique<MemoryClientTransport>(network), clientLog, local.Source());
    connection.Connect();
    server->Service();
    connection.Service();  // hello
    server->Service();     // welcome
    connection.Service();  // first ping leaves at 5.0
    ASSERT_TRUE(connection.IsConnected());
    advance(0.05);
    // The ping left at 5.0 local time and is answered at 1005.05. The reply arrives at 5.1, so the
    // round trip is 0.1 and its middle 5.05, which gives an offset of exactly 1000.
    server->Service();  // answered halfway
    advance(0.05);
    connection.Service();
    EXPECT_NEAR(connection.Sync().RoundTrip(), 0.1, 1e-9);
    EXPECT_NEAR(connection.ServerTime(), clock.Now(), 1e-9);

    // A slower, lopsided trip (answered at once, 0.2 s back) would skew the clock by 0.1 s;
    // the shorter sample stays in use.
    advance(0.2);
    // The second ping leaves at 5.3 and is answered at 1005.3 straight away, but the reply is read
    // at 5.5. The middle would be 5.4 and the offset 999.9, which is the error of 0.1 s.
    connection.Service();
    server->Service();
    advance(0.2);
    connection.Service();
    // The slower sample was received and counted, so the unchanged results below come from
    // choosing between the two and not from a lost reply.
    EXPECT_EQ(connection.Sync().SampleCount(), 2u);
    EXPECT_NEAR(connection.Sync().RoundTrip(), 0.1, 1e-9);
    EXPECT_NEAR(connection.ServerTime(), clock.Now(), 1e-9);
}

}  // namespace
}  // namespace Engine::NetTest
