// Hostile and broken input against the server: every bad datagram is dropped and counted, never
// reaches another peer, and the server goes on serving the others.

#include "LockstepNet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "platform/net/StateStream.h"

namespace Engine::NetTest {
namespace {

using Body = pb::ServerMessage;
using Bytes = std::vector<uint8_t>;

// Copies the encoded message into plain bytes, so that a case can cut or alter them before SendRaw
// sends them.
Bytes Serialise(const pb::ClientMessage& m) {
    std::string s = m.SerializeAsString();
    return Bytes(s.begin(), s.end());
}

// Builds a call that is valid by default, with arguments 0, 1, 2 and so on, so that a case spoils
// a single property of it.
pb::ClientMessage Call(const std::string& method, int args = 0) {
    pb::ClientMessage m;
    auto* call = m.mutable_rpc();
    call->set_view_id(1);
    call->set_method(method);
    for (int i = 0; i < args; ++i) call->add_args()->set_int_value(i);
    return m;
}

// Wraps the value 1 in depth lists, from the inside out: Nested(2) is a list holding a list
// holding 1.
pb::Value Nested(int depth) {
    pb::Value v;
    v.set_int_value(1);
    for (int i = 0; i < depth; ++i) {
        pb::Value outer;
        *outer.mutable_list_value()->add_items() = v;
        v = outer;
    }
    return v;
}

struct BadCase {
    const char* name;
    Channel channel;
    std::function<Bytes()> bytes;
    DropReason reason;
    std::optional<DisconnectCause> ends;  // the sender is let go, told why
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<BadCase> Cases() {
    std::vector<BadCase> cases;
    // By default a case goes over the reliable channel and leaves its sender connected; the
    // trailing arguments override this.
    auto add = [&](const char* name, DropReason reason, std::function<Bytes()> bytes, Channel ch = Channel::Reliable,
                   std::optional<DisconnectCause> ends = std::nullopt) {
        cases.push_back({name, ch, std::move(bytes), reason, ends});
    };
    add("empty", DropReason::Malformed, [] { return Bytes{}; });
    add("garbage", DropReason::Malformed, [] { return Bytes(32, 0xff); });
    add("truncated_call", DropReason::Malformed, [] {
        Bytes b = Serialise(Call("OnDetachedRPC", 2));
        b.resize(b.size() / 2);
        return b;
    });
    // The second byte announces a field of 127 bytes, but just two follow.
    add("length_past_end", DropReason::Malformed, [] { return Bytes{0x12, 0x7f, 0x08, 0x01}; });
    // Well-formed protobuf with no field the server knows, hence Unknown and not Malformed.
    add("unknown_field_only", DropReason::Unknown, [] { return Bytes{0x98, 0x06, 0x01}; });  // field 99
    // One byte over the limit. Zero bytes are not a valid message either, so the expected reason
    // shows that size is checked before parsing.
    add("oversized_reliable", DropReason::Oversized, [] { return Bytes(MAX_RELIABLE_MESSAGE_BYTES + 1, 0x00); },
        Channel::Reliable, DisconnectCause::MessageTooLarge);
    add("oversized_unreliable", DropReason::Oversized, [] { return Bytes(MAX_UNRELIABLE_MESSAGE_BYTES + 1, 0x00); },
        Channel::Unreliable, DisconnectCause::MessageTooLarge);
    add("too_many_arguments", DropReason::Invalid, [] { return Serialise(Call("Many", int(MAX_CALL_ARGUMENTS) + 1)); });
    add("method_too_long", DropReason::Invalid, [] { return Serialise(Call(std::string(MAX_NAME_LENGTH + 1, 'x'))); });
    add("method_empty", DropReason::Invalid, [] { return Serialise(Call("")); });
    add("method_control_char", DropReason::Invalid, [] { return Serialise(Call("Setup\nRPC")); });
    // NaN is a legal float on the wire, so the message parses and has to be caught by the check of
    // its values.
    add("nan_argument", DropReason::Invalid, [] {
        pb::ClientMessage m = Call("OnDetachedRPC");
        m.mutable_rpc()->add_args()->mutable_vec2_value()->set_x(std::nanf(""));
        return Serialise(m);
    });
    // Twenty nested lists still parse; the depth is refused afterwards as Invalid.
    add("deep_argument", DropReason::Invalid, [] {
        pb::ClientMessage m = Call("Deep");
        *m.mutable_rpc()->add_args() = Nested(20);
        return Serialise(m);
    });
    // The cast puts a number on the wire that must be refused as a call target after parsing.
    add("unknown_call_target", DropReason::Invalid, [] {
        pb::ClientMessage m = Call("X");
        m.mutable_rpc()->set_target(pb::RpcTarget(7));
        return Serialise(m);
    });
    // 256 is the first value that no longer fits in a byte.
    add("event_code_over_a_byte", DropReason::Invalid, [] {
        pb::ClientMessage m;
        m.mutable_event()->set_code(256);
        return Serialise(m);
    });
    add("infinite_creation_pose", DropReason::Invalid, [] {
        pb::ClientMessage m;
        auto* c = m.mutable_create_object();
        c->set_template_name("Player");
        c->set_rotation(std::numeric_limits<float>::infinity());
        c->add_view_ids(3001);
        return Serialise(m);
    });
    add("too_many_views", DropReason::Invalid, [] {
        pb::ClientMessage m;
        auto* c = m.mutable_create_object();
        c->set_template_name("Player");
        // Runs up to and including MAX_VIEWS_PER_OBJECT + 1, so the message holds exactly one view
        // too many.
        for (uint32_t i = 1; i <= MAX_VIEWS_PER_OBJECT + 1; ++i) c->add_view_ids(3000 + i);
        return Serialise(m);
    });
    // The protobuf message around the records is sound, so Malformed here comes from reading the
    // records inside it.
    add("broken_state_framing", DropReason::Malformed, [] {
        pb::ClientMessage m;
        m.mutable_state()->set_records(std::string("\x02\x40\x01", 3));  // length 64, 1 byte follows
        return Serialise(m);
    }, Channel::Unreliable);
    add("scene_name_unprintable", DropReason::Unauthorized, [] {  // not the host: authority first
        pb::ClientMessage m;
        m.mutable_load_scene()->set_scene("Menu\x01");
        return Serialise(m);
    });
    // The sender has already said hello in order to join a room, so even a greeting with the right
    // version is refused.
    add("second_hello", DropReason::Invalid, [] {
        pb::ClientMessage m;
        m.mutable_hello()->set_protocol_version(PROTOCOL_VERSION);
        return Serialise(m);
    });
    add("join_capacity_over_a_byte", DropReason::Invalid, [] {
        pb::ClientMessage m;
        m.mutable_join_random()->set_capacity(256);
        return Serialise(m);
    });
    return cases;
}

class BadInputTest : public LockstepNet, public ::testing::WithParamInterface<BadCase> {};

// Three clients share a room and the third sends the bad bytes. The test then checks the counter,
// what the other two received, and whether the sender was let go. A final call from a to b shows
// that the room still works.
TEST_P(BadInputTest, IsDroppedCountedAndTheOthersStillServed) {
    const BadCase& c = GetParam();
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    TestClient& attacker = Matchmake("attacker", 0);
    // Removes the messages caused by joining, so that an empty inbox later means nothing was
    // relayed.
    ClearInboxes();
    uint64_t before = Drops(c.reason);

    Bytes bytes = c.bytes();
    attacker->SendRaw(c.channel, bytes);
    Step();

    EXPECT_EQ(Drops(c.reason), before + 1) << DropReasonName(c.reason);
    // The total equals the count for the expected reason, so the datagram was counted once and
    // under no other reason.
    EXPECT_EQ(server->Stats().Dropped(), before + 1);
    EXPECT_TRUE(log.Contains("peer"));
    if (c.ends) {
        ASSERT_EQ(attacker.disconnects.size(), 1u);
        EXPECT_EQ(attacker.disconnects[0], *c.ends);
        ASSERT_NE(a.Last(Body::kPlayerLeft), nullptr);  // its room sees it go, and nothing else
        EXPECT_EQ(a.Latest(Body::kPlayerLeft).player_left().actor(), attacker.actor);
        EXPECT_EQ(a.Count(Body::kRpc) + a.Count(Body::kEvent) + a.Count(Body::kState), 0);
    } else {
        EXPECT_TRUE(a.inbox.empty());
        EXPECT_TRUE(b.inbox.empty());
        EXPECT_TRUE(attacker->IsConnected());
    }

    a->RemoteCall(1, "StillServed", pb::RPC_TARGET_OTHERS);
    Step();
    ASSERT_EQ(b.Count(Body::kRpc), 1);
    EXPECT_EQ(b.Latest(Body::kRpc).rpc().method(), "StillServed");
}

INSTANTIATE_TEST_SUITE_P(Packets, BadInputTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using ServerInputTest = LockstepNet;

// A bare transport connects but never greets, unlike clients made by Connect or Matchmake. Its
// otherwise valid call is counted as BeforeHello and does not reach a.
TEST_F(ServerInputTest, MessagesBeforeHelloAreDropped) {
    TestClient& a = Matchmake("a", 0);
    ClearInboxes();
    auto raw = std::make_unique<MemoryClientTransport>(network);
    raw->Connect();
    Step();
    Bytes call = Serialise(Call("Early"));
    raw->Send(Channel::Reliable, call);
    Step();
    EXPECT_EQ(Drops(DropReason::BeforeHello), 1u);
    EXPECT_TRUE(a.inbox.empty());
}

// The client is connected but has joined no room, so both the call and the scene load count as
// NotInRoom.
TEST_F(ServerInputTest, RoomMessagesOutsideARoomAreDropped) {
    TestClient& a = Connect("a");
    a->RemoteCall(1, "Nowhere", pb::RPC_TARGET_ALL);
    a->LoadScene("Pvp");
    Step();
    EXPECT_EQ(Drops(DropReason::NotInRoom), 2u);
}

// The first client in the room is its host and passes the authority check that stops
// scene_name_unprintable above. Its scene names are then refused as Invalid, one for a control
// character and one for its length.
TEST_F(ServerInputTest, HostNamesAreCheckedToo) {
    TestClient& host = Matchmake("host", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    host->LoadScene(std::string("Menu\x01"));
    host->LoadScene(std::string(MAX_ASSET_NAME_LENGTH + 1, 'm'));
    Step();
    EXPECT_EQ(Drops(DropReason::Invalid), 2u);
    EXPECT_EQ(b.Count(Body::kSceneLoad), 0);
    TestClient& c = Connect("c");
    c->CreateRoom(std::string(MAX_NAME_LENGTH + 1, 'r'), 2);
    Step();
    // Drop counts accumulate within a test: two bad scene names plus this room name.
    EXPECT_EQ(Drops(DropReason::Invalid), 3u);
    EXPECT_TRUE(c.room.empty());
    ASSERT_NE(c.Last(Body::kCreateRoomFailed), nullptr);  // told, not left waiting
    EXPECT_NE(c.Latest(Body::kCreateRoomFailed).create_room_failed().message().find("longer than"), std::string::npos);
}

// All 50 drops are counted, but just dropLogsPerInterval of them are logged one by one. The rest
// appear as a single summary once the interval is over.
TEST_F(ServerInputTest, DropLogLinesPerPeerAreBounded) {
    TestClient& a = Matchmake("a", 0);
    for (int i = 0; i < 50; ++i) a->SendRaw(Channel::Reliable, Bytes(8, 0xff));
    Step();
    EXPECT_EQ(Drops(DropReason::Malformed), 50u);
    EXPECT_EQ(log.Count(LogLevel::Warning), m_config.dropLogsPerInterval);
    clock.Advance(m_config.dropLogInterval);
    // The test clock moves only when told to, and the summary is written when the server is next
    // serviced.
    server->Service();
    // 45 is 50 minus the lines already logged, so this text holds while dropLogsPerInterval is 5.
    EXPECT_TRUE(log.Contains("45 more dropped messages not logged"));
}

// ---- text that is not UTF-8 ----

// A text field of the message holds "@"; the bytes go out with it replaced by a byte that is
// never UTF-8 (so the test's own serialiser has nothing to complain about).
struct TextCase {
    const char* name;
    std::function<pb::ClientMessage()> message;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// Replacing one byte by another keeps the encoded lengths right, so the text is the only fault.
// The first byte equal to '@' (0x40) is changed, so a message must not hold 0x40 earlier, for
// instance as a field length of 64. Without an '@' the bytes go out unchanged.
Bytes NotUtf8(const pb::ClientMessage& m) {
    Bytes bytes = Serialise(m);
    auto at = std::find(bytes.begin(), bytes.end(), uint8_t('@'));
    if (at != bytes.end()) *at = 0xff;
    return bytes;
}

class NotUtf8Test : public LockstepNet, public ::testing::WithParamInterface<TextCase> {};

TEST_P(NotUtf8Test, IsAMalformedDropLoggedUnderThePeersCapAndNothingOnStandardError) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    Bytes bytes = NotUtf8(GetParam().message());
    const int SENT = 30;
    ::testing::internal::CaptureStderr();
    // Sent and processed while standard error is captured, so a complaint printed there during
    // parsing would make the check below fail.
    for (int i = 0; i < SENT; ++i) a->SendRaw(Channel::Reliable, bytes);
    Step();
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Drops(DropReason::Malformed), uint64_t(SENT));
    // 30 drops are counted, yet the warnings stop at the same per-peer cap as for other malformed
    // messages.
    EXPECT_EQ(log.Count(LogLevel::Warning), m_config.dropLogsPerInterval);
    EXPECT_TRUE(log.Contains("that do not parse (String field contains invalid UTF-8 data"))
        << (log.Captured().empty() ? "" : log.Captured().back().text);
    EXPECT_TRUE(b.inbox.empty());
    EXPECT_TRUE(a->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Fields, NotUtf8Test,
                         ::testing::Values(TextCase{"call_method", [] { return Call("Setup@RPC"); }},
                                           TextCase{"event_text", [] {
                                               pb::ClientMessage m;
                                               m.mutable_event()->mutable_content()->set_string_value("hi@");
                                               return m;
                                           }},
                                           TextCase{"creation_template", [] {
                                               pb::ClientMessage m;
                                               m.mutable_create_object()->set_template_name("Pl@yer");
                                               m.mutable_create_object()->add_view_ids(3001);
                                               return m;
                                           }},
                                           TextCase{"room_name", [] {
                                               pb::ClientMessage m;
                                               m.mutable_create_room()->set_name("r@om");
                                               return m;
                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- flood ----

class FloodTest : public LockstepNet {};

// The clock stands still during the flood, so no tokens come back and the calls must fit into the
// starting burst.
TEST_F(FloodTest, OnePeersFloodIsCutOffAndTheOthersAreServed) {
    TestClient& flooder = Matchmake("flooder", 0);
    TestClient& b = Matchmake("b", 0);
    TestClient& c = Matchmake("c", 0);
    ClearInboxes();

    const int FLOOD = 5000;
    for (int i = 0; i < FLOOD; ++i) flooder->RemoteCall(1, "Spam", pb::RPC_TARGET_OTHERS);
    // Sent after the whole flood and handled in the same Step. It must still arrive, because b's
    // allowance is separate from the flooder's.
    b->RemoteCall(1, "Fair", pb::RPC_TARGET_OTHERS);
    Step();

    int spam = 0, fair = 0;
    for (auto* m : c.All(Body::kRpc)) (m->rpc().method() == "Spam" ? spam : fair)++;
    EXPECT_EQ(fair, 1);
    // An upper bound and not an exact count, since joining the room has already used some of the
    // flooder's tokens.
    EXPECT_LE(spam, int(m_config.messageBurst));
    EXPECT_GE(server->Stats().Drops(DropReason::RateLimited), uint64_t(m_config.floodKickDrops));
    // A sustained flood ends the connection, with its cause, and the room sees the peer leave.
    ASSERT_FALSE(flooder.disconnects.empty());
    EXPECT_EQ(flooder.disconnects.back(), DisconnectCause::Flooding);
    ASSERT_NE(c.Last(Body::kPlayerLeft), nullptr);
    EXPECT_EQ(c.Latest(Body::kPlayerLeft).player_left().actor(), flooder.actor);

    c.inbox.clear();
    b->RemoteCall(1, "After", pb::RPC_TARGET_OTHERS);
    Step();
    EXPECT_EQ(c.Count(Body::kRpc), 1);
}

// Going over the burst by ten costs those ten messages but not the connection, in contrast to the
// sustained flood above.
TEST_F(FloodTest, ABurstOverTheRateIsDroppedButThePeerRecoversWithTime) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    clock.Advance(10.0);  // the handshake's tokens are back
    int burst = int(m_config.messageBurst);
    for (int i = 0; i < burst + 10; ++i) a->RemoteCall(1, "Burst", pb::RPC_TARGET_OTHERS);
    Step();
    EXPECT_EQ(b.Count(Body::kRpc), burst);
    EXPECT_GE(Drops(DropReason::RateLimited), 10u);  // and maybe the clock ping that followed
    EXPECT_TRUE(a->IsConnected());

    b.inbox.clear();
    // One second has to bring back at least the 20 tokens that the calls below use.
    clock.Advance(1.0);  // refills messageRate tokens
    for (int i = 0; i < 20; ++i) a->RemoteCall(1, "Later", pb::RPC_TARGET_OTHERS);
    Step();
    EXPECT_EQ(b.Count(Body::kRpc), 20);
}

// A peer streaming evenly at a rate for a while: honest play goes through whole, more than the
// rate is throttled, a flood is cut off within a second.
enum class Outcome { Whole, Throttled, CutOff };

// A steady stream of perSecond * seconds messages; honest_play, for example, sends 21 * 5 = 105.
struct RateCase {
    const char* name;
    double perSecond;
    double seconds;
    Outcome outcome;
    friend void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }
};

// Encodes one state record for a view inside the actor's own block of ids, so a sender streams
// state for a view of its own.
std::string OwnRecords(uint32_t actor) {
    StateWriter writer;
    writer.BeginView(actor * VIEW_ID_BLOCK + 1);
    writer.WriteVec2(1.0f, 2.0f);
    writer.EndView();
    return writer.Records();
}

class PeerRateTest : public LockstepNet, public ::testing::WithParamInterface<RateCase> {};

// Moves the clock to each message's due time, sends, and steps the server until the stream ends or
// the sender is disconnected. The number relayed to b is then compared with what a token bucket
// allows over that time.
TEST_P(PeerRateTest, HonestPlayPassesMoreIsThrottledAFloodIsCutOff) {
    const RateCase& c = GetParam();
    TestClient& sender = Matchmake("sender", 0);
    TestClient& b = Matchmake("b", 0);
    clock.Advance(10.0);  // the handshake's tokens are back
    ClearInboxes();
    std::string records = OwnRecords(sender.actor);
    double start = clock.Now();
    int sent = 0;
    double cutAt = -1;
    for (int i = 0; i < int(c.perSecond * c.seconds); ++i) {
        // Computed from the start each time, so rounding does not build up: at 21 per second,
        // message 21 is due at exactly 1 second.
        clock.Set(start + double(i) / c.perSecond);
        sender->SendState(records);
        ++sent;
        Step();
        if (!sender.disconnects.empty()) {
            cutAt = clock.Now() - start;
            break;
        }
    }
    int relayed = b.Count(Body::kState);
    // The full burst plus whatever was refilled during the stream. The extra 1 in the next check
    // leaves room for rounding.
    double allowed = m_config.messageBurst + m_config.messageRate * (clock.Now() - start);
    EXPECT_LE(relayed, int(allowed) + 1);
    switch (c.outcome) {
        case Outcome::CutOff:
            ASSERT_FALSE(sender.disconnects.empty()) << "still connected after " << sent << " messages";
            EXPECT_EQ(sender.disconnects[0], DisconnectCause::Flooding);
            // At 700 per second this means the cut comes before message 700, the first one due a
            // full second after the start.
            EXPECT_LT(cutAt, 1.0);
            // Returns early, because the check after the switch expects the sender to be still
            // connected.
            return;
        case Outcome::Whole: EXPECT_EQ(relayed, sent); break;
        case Outcome::Throttled:
            EXPECT_LT(relayed, sent);
            EXPECT_GE(relayed, int(allowed) - 5);  // less the clock's pings
            break;
    }
    EXPECT_TRUE(sender.disconnects.empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, PeerRateTest,
                         ::testing::Values(RateCase{"honest_play", 21, 5, Outcome::Whole},
                                           RateCase{"nearly_three_times_honest_play", 57, 5, Outcome::Whole},
                                           RateCase{"five_times_honest_play", 100, 5, Outcome::Throttled},
                                           RateCase{"flood_at_700", 700, 2, Outcome::CutOff},
                                           RateCase{"flood_at_2000", 2000, 1, Outcome::CutOff}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two rooms of five: in one every participant streams just under its own rate, in the other
// they play as people do. The first is held to what its seats allow; the second loses nothing.
TEST_F(FloodTest, ARoomOfPeersEachWithinItsRateIsHeldToItsSeatsAndTheOtherRoomLosesNothing) {
    // A participant with its own schedule: next is the absolute time of its next message, and
    // interval is added after each send.
    struct Sender {
        TestClient* client;
        double interval;
        double next;
        std::string records;
    };
    std::vector<Sender> senders;
    std::vector<TestClient*> flooding, playing;
    // A capacity of 5 lets the first five fill one room, so the next five land in another. The
    // assertion below confirms the split.
    for (int i = 0; i < 5; ++i) flooding.push_back(&Matchmake("flooder" + std::to_string(i), 5));
    for (int i = 0; i < 5; ++i) playing.push_back(&Matchmake("player" + std::to_string(i), 5));
    ASSERT_NE(flooding[0]->room, playing[0]->room);
    // Gives back the tokens spent on joining, so both rooms start with a full allowance.
    clock.Advance(10.0);
    ClearInboxes();
    double start = clock.Now();
    const double SECONDS = 20, FLOOD_RATE = 59, PLAY_RATE = 21;
    for (TestClient* c : flooding) senders.push_back({c, 1.0 / FLOOD_RATE, start, OwnRecords(c->actor)});
    for (TestClient* c : playing) senders.push_back({c, 1.0 / PLAY_RATE, start, OwnRecords(c->actor)});
    int sentInPlay = 0, sentInFlood = 0;
    // Replays ten overlapping streams in time order. Each pass picks the sender with the earliest
    // due time, so the clock never runs backwards, and the loop ends once that time reaches 20
    // seconds.
    for (;;) {
        Sender* due = &senders[0];
        for (Sender& s : senders)
            if (s.next < due->next) due = &s;
        if (due->next >= start + SECONDS) break;
        clock.Set(due->next);
        (*due->client)->SendState(due->records);
        (due->interval == 1.0 / FLOOD_RATE ? sentInFlood : sentInPlay)++;
        due->next += due->interval;
        Step();
    }
    // The playing room: every message of the other four reached each participant.
    for (TestClient* c : playing) EXPECT_EQ(c->Count(Body::kState), sentInPlay * 4 / 5) << c->name;
    // The flooding room: no more than its seats' budget went through, and nobody was kicked
    // for the room's excess.
    int relayedInFlood = 0;
    // A relayed message reaches the four other participants, so the sum counts it four times and
    // is divided by 4 below.
    for (TestClient* c : flooding) relayedInFlood += c->Count(Body::kState);
    // Five seats, each with its burst plus 20 seconds of refill.
    double budget = 5 * (m_config.roomBurstPerSeat + m_config.roomRatePerSeat * SECONDS);
    EXPECT_LE(relayedInFlood / 4, int(budget) + 1);
    // Shows that the limit really took effect: of roughly 5 * 59 * 20 = 5900 messages sent, some
    // were held back.
    EXPECT_LT(relayedInFlood / 4, sentInFlood);
    for (TestClient* c : flooding) EXPECT_TRUE(c->disconnects.empty()) << c->name;
    EXPECT_TRUE(log.Contains("over its message rate"));
}

}  // namespace
}  // namespace Engine::NetTest
