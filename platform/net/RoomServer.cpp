/*
 * Relays messages between the participants of rooms and enforces the protocol's rules on the way.
 * A datagram passes size, rate and parse checks in OnDatagram; Dispatch then requires a Hello, and
 * a room for room messages, before a handler validates the fields and relays. With a directory in
 * use, requests for a seat wait in m_seatWaits or m_claimWaits until Update polls the answer;
 * otherwise they are settled at once. Service drives all of this and must be called repeatedly.
 * Handlers share m_out, m_bytes and m_recipients as scratch space, so one message must be sent
 * before the next is built.
 */
#include "platform/net/RoomServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "platform/net/ProtobufLog.h"
#include "platform/net/StateStream.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace pb = knockoff::net;

const char* DropReasonName(DropReason reason) {
    switch (reason) {
        case DropReason::Oversized: return "oversized";
        case DropReason::Malformed: return "malformed";
        case DropReason::Unknown: return "unknown";
        case DropReason::BeforeHello: return "before-hello";
        case DropReason::NotInRoom: return "not-in-room";
        case DropReason::Unauthorized: return "unauthorized";
        case DropReason::Invalid: return "invalid";
        case DropReason::RateLimited: return "rate-limited";
        case DropReason::BufferFull: return "buffer-full";
        case DropReason::Count: break;
    }
    return "?";
}

namespace {

// A top-level value has depth 0 and each map or list adds one, so a value at depth 8 still passes
// and one at depth 9 is refused.
constexpr int MAX_VALUE_DEPTH = 8;

// Seven bits go into each byte: 127 takes one byte, 128 and 300 take two, and 0 still takes one.
// The result must match what PutVarint writes, because EncodeStateRelay builds its length prefix
// from it.
size_t VarintSize(uint64_t value) {
    size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// The state relay is encoded by hand (see OnState). Its tags are the schema's field numbers
// with their wire types, checked here, so a schema change that would leave these bytes wrong
// stops the build instead of garbling every stream.
constexpr uint32_t WIRE_VARINT = 0;
constexpr uint32_t WIRE_LENGTH_DELIMITED = 2;
// A protobuf tag is the field number above three bits of wire type: field 1, length-delimited,
// gives 1 << 3 | 2 = 10, and field 2 as a varint gives 16.
constexpr uint32_t Tag(int field, uint32_t wireType) { return uint32_t(field) << 3 | wireType; }

constexpr char STATE_TAG = char(Tag(pb::ServerMessage::kStateFieldNumber, WIRE_LENGTH_DELIMITED));
constexpr char SENDER_TAG = char(Tag(pb::StateRelay::kSenderFieldNumber, WIRE_VARINT));
constexpr char SENT_TIME_TAG = char(Tag(pb::StateRelay::kSentTimeMsFieldNumber, WIRE_VARINT));
constexpr char RECORDS_TAG = char(Tag(pb::StateRelay::kRecordsFieldNumber, WIRE_LENGTH_DELIMITED));
constexpr uint32_t BATCH_TAG = Tag(pb::ServerMessage::kStateBatchFieldNumber, WIRE_LENGTH_DELIMITED);
// Field 17 gives the tag 17 << 3 | 2 = 138, too large for one varint byte. The low seven bits, 10,
// go first with the continuation bit set (0x8a), then 138 >> 7 = 1.
constexpr char BATCH_TAG_BYTES[] = {char((BATCH_TAG & 0x7f) | 0x80), char(BATCH_TAG >> 7)};

static_assert(pb::ServerMessage::kStateFieldNumber == 1 && pb::StateRelay::kSenderFieldNumber == 1 &&
                  pb::StateRelay::kSentTimeMsFieldNumber == 2 && pb::StateRelay::kRecordsFieldNumber == 3,
              "the hand-encoded state relay expects ServerMessage.state = 1 and StateRelay {sender = 1, "
              "sent_time_ms = 2, records = 3}");
static_assert(pb::ServerMessage::kStateBatchFieldNumber == 17 && BATCH_TAG >= 0x80 && BATCH_TAG < 0x4000,
              "the hand-encoded state batch expects ServerMessage.state_batch = 17, a two-byte tag");
// A batch is the held relays' ServerMessage encodings back to back: each `state` entry must
// read as one entry of StateBatch.states.
static_assert(int(pb::StateBatch::kStatesFieldNumber) == int(pb::ServerMessage::kStateFieldNumber),
              "StateBatch.states must share ServerMessage.state's field number");
// The wire types above follow the fields' types.
static_assert(std::is_same_v<decltype(std::declval<const pb::StateRelay&>().sender()), uint32_t> &&
                  std::is_same_v<decltype(std::declval<const pb::StateRelay&>().sent_time_ms()), uint64_t> &&
                  std::is_same_v<decltype(std::declval<const pb::StateRelay&>().records()), const std::string&>,
              "StateRelay's sender, sent_time_ms and records must stay uint32, uint64 and bytes");

void EncodeStateRelay(std::string& out, uint32_t sender, uint64_t sentMs, const std::string& records) {
    // The length stands in front of the contents, so it is summed before anything is written; each
    // 1 is a one-byte tag. Sender 3, sent time 1000 and 20 bytes of records make 1+1 + 1+2 + 1+1 +
    // 20 = 27, and 29 bytes in all with the outer tag and length.
    size_t inner = 1 + VarintSize(sender) + 1 + VarintSize(sentMs) + 1 + VarintSize(records.size()) + records.size();
    out.clear();
    out.reserve(1 + VarintSize(inner) + inner);
    out.push_back(STATE_TAG);
    PutVarint(out, inner);
    out.push_back(SENDER_TAG);
    PutVarint(out, sender);
    out.push_back(SENT_TIME_TAG);
    PutVarint(out, sentMs);
    out.push_back(RECORDS_TAG);
    PutVarint(out, records.size());
    out += records;
}
// Small rounds keep the held state batches leaving steadily instead of in bursts that would
// stand in front of everything else in the send queue.
constexpr int MAX_EVENTS_PER_SERVICE = 64;

// maxLength counts bytes, not characters, so a name in a non-Latin script reaches it sooner.
// allowEmpty settles only the empty case.
bool ValidName(const std::string& text, size_t maxLength, bool allowEmpty) {
    if (text.empty()) return allowEmpty;
    if (text.size() > maxLength) return false;
    // The unsigned type matters: as a signed char, the bytes of a UTF-8 letter would be negative,
    // compare below 0x20 and get the name refused.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool Finite(float value) { return std::isfinite(value); }
bool Finite(const pb::Vec2& v) { return std::isfinite(v.x()) && std::isfinite(v.y()); }

// Non-finite numbers would reach the receivers' physics; deep nesting their parsers' stacks.
bool ValidValue(const pb::Value& value, int depth) {
    // Tested before the value is looked at, so the recursion itself also stops here, however deep
    // the message goes.
    if (depth > MAX_VALUE_DEPTH) return false;
    switch (value.kind_case()) {
        case pb::Value::kFloatValue: return Finite(value.float_value());
        case pb::Value::kDoubleValue: return std::isfinite(value.double_value());
        case pb::Value::kVec2Value: return Finite(value.vec2_value());
        case pb::Value::kMapValue:
            for (auto& entry : value.map_value().entries())
                if (!ValidName(entry.key(), MAX_NAME_LENGTH, true) || !ValidValue(entry.value(), depth + 1)) return false;
            return true;
        case pb::Value::kListValue:
            for (auto& item : value.list_value().items())
                if (!ValidValue(item, depth + 1)) return false;
            return true;
        default: return true;  // bools, integers, strings, bytes: any value is fine
    }
}

template <class List>
bool ValidValues(const List& values, size_t maxCount) {
    // The count is tested first, so an overlong list is refused without walking it.
    if (size_t(values.size()) > maxCount) return false;
    for (auto& v : values)
        if (!ValidValue(v, 0)) return false;
    return true;
}

}  // namespace

RoomServer::RoomServer(ServerTransport& transport, Logger& log, ServerConfig config, NetClock clock)
    : m_transport(transport), m_log(log), m_config(config), m_clock(clock ? std::move(clock) : MonotonicClock()) {
    // Clamped once, before any peer connects: the limits that Welcome announces are then the same
    // ones that OnDatagram enforces.
    m_config.messageLimits = m_config.messageLimits.Clamped();
    RouteProtobufLog();
}

RoomServer::~RoomServer() = default;

// Runs one round: a bounded number of events, then the timed work in Update. Only the first Poll
// may wait; the later ones pass 0, so the round ends as soon as the input runs dry. Returns the
// number of events handled.
int RoomServer::Service(int timeoutMs) {
    TransportEvent event;
    int handled = 0;
    // A directory answer is what a joining player waits for: look for it often meanwhile.
    if (m_directory && m_directory->Pending()) timeoutMs = std::min(timeoutMs, 1);
    bool got = m_transport.Poll(event, timeoutMs);
    while (got) {
        HandleEvent(event);
        // Calls and events are what players wait for: they leave now, not after the round.
        if (m_reliableQueued) {
            m_reliableQueued = false;
            m_transport.Flush();
        }
        // Leaving the loop lets Update run, with its due state batches and directory answers, even
        // while input keeps coming. What is left stays with the transport until the next call.
        if (++handled >= MAX_EVENTS_PER_SERVICE) break;
        got = m_transport.Poll(event, 0);
    }
    Update();
    if (m_config.stateBatching == StateBatching::WhenBusy) MeasureLoad();
    return handled;
}

// Compares the transport's running total of waiting time with elapsed time, over windows of at
// least half a second. With 0.4 s waited in a window of 0.5 s, the busy ratio is 1 - 0.8 = 0.2.
void RoomServer::MeasureLoad() {
    auto now = std::chrono::steady_clock::now();
    double waited = m_transport.WaitedSeconds();
    // The first call has no earlier reading to compare with, so it only opens the window.
    if (m_loadWindowStart == std::chrono::steady_clock::time_point{}) {
        m_loadWindowStart = now;
        m_waitedAtWindowStart = waited;
        return;
    }
    double window = std::chrono::duration<double>(now - m_loadWindowStart).count();
    if (window < 0.5) return;
    // Busy is whatever was not spent waiting for input: work, and waiting for a CPU to work on.
    m_busyRatio = std::clamp(1.0 - (waited - m_waitedAtWindowStart) / window, 0.0, 1.0);
    // Hysteresis, so batching does not flap around the threshold.
    if (m_busyRatio > m_config.busyThreshold + 0.1) m_busy = true;
    // With a threshold of 0.6, batching turns on above 0.7 and off below 0.5; in between, m_busy
    // keeps its last value.
    if (m_busyRatio < m_config.busyThreshold - 0.1) m_busy = false;
    m_loadWindowStart = now;
    m_waitedAtWindowStart = waited;
}

void RoomServer::HandleEvent(const TransportEvent& event) {
    switch (event.type) {
        case TransportEvent::Type::Connect: OnConnect(event.peer); break;
        case TransportEvent::Type::Disconnect: OnDisconnect(event.peer, event.reason); break;
        case TransportEvent::Type::Receive: OnDatagram(event.peer, event.channel, event.data, event.size); break;
        case TransportEvent::Type::Oversized:
            ++m_stats.messagesIn;  // a datagram of ours too, though the transport kept its bytes
            OnOversized(event.peer, event.channel, event.size);
            break;
        case TransportEvent::Type::None: break;
    }
}

// Works at three paces: held state and directory answers on each call, kept places of leavers
// about once a second, peer timeouts and log windows about ten times a second. The last group sits
// behind an early return, so work needed in each round must stand above it.
void RoomServer::Update() {
    double now = Now();
    ReleaseDueState(now);
    if (m_directory) PollDirectory();
    if (now - m_lastRoomSweep >= 1.0) {
        // The expiry below takes participants out of a room but never erases a room, so the loop
        // over m_rooms stays valid.
        m_lastRoomSweep = now;
        for (auto& [id, room] : m_rooms)
            if (room->InactiveCount() > 0) ExpireInactive(*room, now);
    }
    // Timeouts and log windows need no finer grain than this; the loop may run very often.
    if (now - m_lastPeerSweep < 0.1) return;
    m_lastPeerSweep = now;
    for (PeerId id = 0; id < m_peers.size(); ++id) {
        Peer& peer = m_peers[id];
        if (!peer.connected) continue;
        if (!peer.greeted && !peer.kicked && now - peer.connectedAt > m_config.helloTimeout)
            Kick(id, peer, DisconnectCause::HandshakeTimeout, "no Hello in time");
        // The count of unlogged drops is reported here and not in Drop, so it still reaches the
        // log when the peer has gone quiet.
        if (now - peer.logWindowStart >= m_config.dropLogInterval) {
            if (peer.unloggedDrops > 0)
                m_log.Warning(fmt::format("peer {} ({}): {} more dropped messages not logged", id, peer.address,
                                          peer.unloggedDrops));
            peer.unloggedDrops = 0;
            peer.logsInWindow = 0;
            peer.logWindowStart = now;
        }
    }
}

// Takes the same steps as Kick, room first and then the connection, but without a warning for each
// peer. As the peers leave one after another, the last active one closes its room, which also
// removes that room from the directory. Peers already kicked are skipped, as their disconnect has
// been requested.
void RoomServer::Shutdown() {
    for (PeerId id = 0; id < m_peers.size(); ++id) {
        Peer& peer = m_peers[id];
        if (!peer.connected || peer.kicked) continue;
        if (peer.roomId) RemoveFromRoom(id, peer, false);
        peer.kicked = true;
        m_transport.Disconnect(id, DisconnectCause::ServerShutdown);
    }
    m_transport.Flush();
}

// ---- connections ----

void RoomServer::OnConnect(PeerId id) {
    // A PeerId is the index into m_peers, so the table grows to the highest id seen.
    if (id >= m_peers.size()) m_peers.resize(id + 1);
    Peer& peer = m_peers[id];
    if (peer.connected) OnDisconnect(id, 0);  // a transport reusing a slot it never closed
    double now = Now();
    peer = Peer{};
    peer.connected = true;
    // Ids are reused but generations move on. Work parked under an id, such as a directory request
    // or a held batch, compares the generation to tell whether the same connection is still there.
    peer.generation = m_nextGeneration++;
    peer.address = m_transport.PeerAddress(id);
    peer.connectedAt = now;
    peer.limiter = RateLimiter(m_config.messageRate, m_config.messageBurst, now);
    peer.floodWindowStart = now;
    peer.logWindowStart = now;
    ++m_peerCount;
    ++m_stats.connections;
    m_log.Info(fmt::format("peer {} connected from {}", id, peer.address));
}

// Leaves the room while roomId and actor are still set, then resets the slot. After a Kick the
// room has been left already, so that step is skipped. The reset also clears connected, which
// makes a second call for the same id return early.
void RoomServer::OnDisconnect(PeerId id, uint32_t reason) {
    if (id >= m_peers.size() || !m_peers[id].connected) return;
    Peer& peer = m_peers[id];
    if (peer.roomId) RemoveFromRoom(id, peer, false);
    m_log.Info(fmt::format("peer {} ({}) disconnected: {}", id, peer.address, DisconnectCauseName(DisconnectCause(reason))));
    peer = Peer{};
    --m_peerCount;
}

// Closes a connection in two stages. The peer leaves its room and is marked kicked now, but its
// slot stays taken until the transport's Disconnect event reaches OnDisconnect; until then
// OnDatagram ignores what it sends. Callers return afterwards, since the peer must not be given a
// room again.
void RoomServer::Kick(PeerId id, Peer& peer, DisconnectCause cause, std::string_view why) {
    if (peer.kicked) return;
    m_log.Warning(fmt::format("peer {} ({}) disconnected by the server ({}): {}", id, peer.address,
                              DisconnectCauseName(cause), why));
    if (peer.roomId) RemoveFromRoom(id, peer, false);
    peer.kicked = true;
    m_transport.Disconnect(id, cause);
}

// Counts each drop but logs only the first few of a window. With dropLogsPerInterval at 5, 40
// drops give five lines and later one from Update about 35 more. It neither answers the peer nor
// disconnects it; callers do that where it is wanted.
void RoomServer::Drop(PeerId id, Peer& peer, DropReason reason, std::string_view detail) {
    ++m_stats.drops[size_t(reason)];
    if (peer.logsInWindow >= m_config.dropLogsPerInterval) {
        ++peer.unloggedDrops;
        return;
    }
    ++peer.logsInWindow;
    m_log.Warning(fmt::format("dropped {} message from peer {} ({}): {}", DropReasonName(reason), id, peer.address, detail));
}

// ---- datagrams ----

void RoomServer::OnDatagram(PeerId id, Channel channel, const uint8_t* data, size_t size) {
    ++m_stats.messagesIn;
    if (id >= m_peers.size() || !m_peers[id].connected) return;
    Peer& peer = m_peers[id];
    if (peer.kicked) return;
    if (size > m_config.messageLimits.For(channel)) {
        OnOversized(id, channel, size);
        return;
    }

    double now = Now();
    if (!peer.limiter.Take(now)) {
        // The window restarts only when a drop finds it at least a second old. With floodKickDrops
        // at 100, the 101st drop within one window ends the connection.
        if (now - peer.floodWindowStart >= 1.0) {
            peer.floodWindowStart = now;
            peer.floodDrops = 0;
        }
        Drop(id, peer, DropReason::RateLimited, "over the message-rate limit");
        if (++peer.floodDrops > m_config.floodKickDrops) Kick(id, peer, DisconnectCause::Flooding, "flooding");
        return;
    }
    // Parsing into an arena on a reused block keeps the hot path free of heap allocations.
    google::protobuf::ArenaOptions options;
    options.initial_block = m_arenaBlock.data();
    options.initial_block_size = m_arenaBlock.size();
    google::protobuf::Arena arena(options);
    // The message lives in the arena and is gone when this method returns, so handlers must copy
    // whatever they keep. Sharing one block works because a single message is alive at a time.
    auto* message = google::protobuf::Arena::CreateMessage<pb::ClientMessage>(&arena);
    ProtobufLogCapture complaints;  // e.g. a text field that is not UTF-8: one line per message
    // Protobuf accepts zero bytes as a message with nothing set, so an empty datagram needs its
    // own test to count as malformed.
    if (size == 0 || !message->ParseFromArray(data, int(size))) {
        Drop(id, peer, DropReason::Malformed,
             complaints.Count() ? fmt::format("{} bytes that do not parse ({})", size, complaints.First())
                                : fmt::format("{} bytes that do not parse", size));
        return;
    }
    // Bytes can parse and still carry no body known here, for example a field number that only a
    // newer schema has.
    if (message->body_case() == pb::ClientMessage::BODY_NOT_SET) {
        Drop(id, peer, DropReason::Unknown, fmt::format("{} bytes with no known message", size));
        return;
    }
    Dispatch(id, peer, channel, *message);
}

// A client of ours never sends one (it refuses to); whoever did is told why and let go.
void RoomServer::OnOversized(PeerId id, Channel channel, size_t size) {
    // The peer is checked here again because the transport's Oversized event leads straight to
    // this method, without passing through OnDatagram.
    if (id >= m_peers.size() || !m_peers[id].connected) return;
    Peer& peer = m_peers[id];
    if (peer.kicked) return;
    size_t limit = m_config.messageLimits.For(channel);
    Drop(id, peer, DropReason::Oversized,
         fmt::format("{} bytes on the {} channel (limit {})", size, channel == Channel::Reliable ? "reliable" : "unreliable",
                     limit));
    Kick(id, peer, DisconnectCause::MessageTooLarge, fmt::format("a message over the {}-byte limit", limit));
}

// Uses two switches. The first takes what makes sense without a room; what gets past it needs a
// room and is charged to that room's rate limit. Pings and requests for a room therefore use up
// none of the room's allowance.
void RoomServer::Dispatch(PeerId id, Peer& peer, Channel channel, const pb::ClientMessage& in) {
    using Body = pb::ClientMessage;
    if (!peer.greeted) {
        if (in.body_case() == Body::kHello) OnHello(id, peer, in.hello());
        else Drop(id, peer, DropReason::BeforeHello, "message before Hello");
        return;
    }
    switch (in.body_case()) {
        case Body::kHello: Drop(id, peer, DropReason::Invalid, "second Hello"); return;
        case Body::kPing: OnPing(id, in.ping()); return;
        case Body::kJoinRandom: OnJoinRandom(id, peer, in.join_random()); return;
        case Body::kCreateRoom: OnCreateRoom(id, peer, in.create_room()); return;
        case Body::kJoinRoom: OnJoinRoom(id, peer, in.join_room()); return;
        case Body::kLeaveRoom: OnLeaveRoom(id, peer); return;
        case Body::kRejoinRoom: OnRejoinRoom(id, peer, in.rejoin_room()); return;
        default: break;
    }
    ServerRoom* room = RoomOf(peer);
    if (!room) {
        Drop(id, peer, DropReason::NotInRoom, "room message outside a room");
        return;
    }
    // This limit is shared by the room's senders. A drop here does not count towards the sender's
    // floodDrops, so one busy room does not get its participants disconnected for flooding.
    if (!room->TakeMessage(Now())) {
        Drop(id, peer, DropReason::RateLimited, fmt::format("room '{}' over its message rate", room->Name()));
        return;
    }
    switch (in.body_case()) {
        case Body::kState: OnState(id, peer, *room, in.state()); break;
        case Body::kRpc: OnRemoteCall(id, peer, *room, in.rpc()); break;
        case Body::kEvent: OnRaiseEvent(id, peer, *room, channel, in.event()); break;
        case Body::kSetRoomFlags: OnSetRoomFlags(id, peer, *room, in.set_room_flags()); break;
        case Body::kCreateObject: OnCreateObject(id, peer, *room, in.create_object()); break;
        case Body::kDestroyObject: OnDestroyObject(id, peer, *room, in.destroy_object()); break;
        case Body::kLoadScene: OnLoadScene(id, peer, *room, in.load_scene()); break;
        default: Drop(id, peer, DropReason::Unknown, "unhandled message"); break;
    }
}

// ---- handshake and clock ----

void RoomServer::OnHello(PeerId id, Peer& peer, const pb::Hello& hello) {
    // The versions must be equal: a newer client is turned away just as an older one is.
    if (hello.protocol_version() != PROTOCOL_VERSION) {
        Kick(id, peer, DisconnectCause::VersionMismatch,
             fmt::format("protocol {} (server speaks {})", hello.protocol_version(), PROTOCOL_VERSION));
        return;
    }
    if (!ValidName(hello.client_name(), MAX_NAME_LENGTH, true)) {
        // Told at once: left unanswered, the client would wait for its handshake to time out.
        Drop(id, peer, DropReason::Invalid, "client name too long or unprintable");
        Kick(id, peer, DisconnectCause::InvalidHello, "client name too long or unprintable");
        return;
    }
    // Set only after both checks have passed; until then Dispatch accepts nothing but a Hello from
    // this peer.
    peer.greeted = true;
    peer.name = hello.client_name();
    m_out.Clear();
    auto* welcome = m_out.mutable_welcome();
    welcome->set_protocol_version(PROTOCOL_VERSION);
    welcome->set_server_time(Now());
    welcome->set_max_reliable_bytes(uint32_t(m_config.messageLimits.reliableBytes));
    welcome->set_max_unreliable_bytes(uint32_t(m_config.messageLimits.unreliableBytes));
    SendOutTo(id);
}

void RoomServer::OnPing(PeerId id, const pb::Ping& ping) {
    m_out.Clear();
    auto* pong = m_out.mutable_pong();
    // The client's own time is echoed unchanged, so it can work out the round trip without
    // remembering which ping this answers.
    pong->set_client_time(ping.client_time());
    pong->set_server_time(Now());
    SendOutTo(id);
}

// ---- matchmaking ----

void RoomServer::OnJoinRandom(PeerId id, Peer& peer, const pb::JoinRandomRoom& request) {
    // Refusals are answered too, so the client does not wait for a room that never comes.
    auto refuse = [&](const std::string& why) {
        Drop(id, peer, DropReason::Invalid, why);
        m_out.Clear();
        m_out.mutable_join_random_failed()->set_message(why);
        SendOutTo(id);
    };
    if (peer.roomId) return refuse("already in a room");
    // Only one room request may be open at a time. Otherwise a second answer from the directory
    // could seat a peer that the first has already put in a room.
    if (peer.awaitingDirectory) return refuse("another room request is in progress");
    if (request.capacity() > MAX_CAPACITY)
        return refuse(fmt::format("capacity {} over {}", request.capacity(), MAX_CAPACITY));
    if (UseDirectory()) {
        SeatRequest seat;
        seat.kind = SeatRequest::Kind::Random;
        seat.capacity = request.capacity();
        return AskDirectory(id, peer, seat);
    }
    JoinRandomLocally(id, peer, request.capacity());
}

void RoomServer::JoinRandomLocally(PeerId id, Peer& peer, uint32_t capacity) {
    if (uint64_t roomId = FindOpenRoom(capacity)) {
        Join(id, peer, roomId, false);
        return;
    }
    // Remembers the failed search, so that a create request following it can be recognised as one
    // for any open room of this capacity. Join clears it again.
    peer.noMatchCapacity = capacity;
    m_out.Clear();
    m_out.mutable_join_random_failed()->set_message(NO_MATCH_MESSAGE);
    SendOutTo(id);
}

// The capacity must match exactly: a request for 4 does not take a seat in a room of 8, and 0
// matches only rooms without a limit. Returns 0 when nothing fits, the same value that marks a
// peer outside any room.
uint64_t RoomServer::FindOpenRoom(uint32_t capacity) const {
    for (auto& [roomId, room] : m_rooms)
        if (room->Capacity() == capacity && room->IsOpen() && room->IsVisible() && room->CanJoin()) return roomId;
    return 0;
}

void RoomServer::OnCreateRoom(PeerId id, Peer& peer, const pb::CreateRoom& request) {
    auto refuse = [&](const std::string& why) {
        Drop(id, peer, DropReason::Invalid, why);
        m_out.Clear();
        m_out.mutable_create_room_failed()->set_message(why);
        SendOutTo(id);
    };
    if (peer.roomId) return refuse("already in a room");
    if (peer.awaitingDirectory) return refuse("another room request is in progress");
    // Read and cleared in one step, so a failed search counts for the next create only, even if
    // that create is refused below.
    std::optional<uint32_t> noMatch = std::exchange(peer.noMatchCapacity, std::nullopt);
    if (request.capacity() > MAX_CAPACITY)
        return refuse(fmt::format("capacity {} over {}", request.capacity(), MAX_CAPACITY));
    if (!ValidName(request.name(), MAX_NAME_LENGTH, true))
        return refuse(fmt::format("room name longer than {} or unprintable", MAX_NAME_LENGTH));
    SeatRequest seat;
    seat.kind = SeatRequest::Kind::Create;
    seat.capacity = request.capacity();
    seat.name = request.name();
    seat.open = !request.closed();
    seat.visible = !request.hidden();
    // Two seekers of one capacity who both found nothing would each create a room and wait
    // alone. A create that follows its own failed join-random is a request for any open room
    // of that capacity, so it takes the one a racing seeker made since.
    seat.matchFirst = request.name().empty() && seat.open && seat.visible && noMatch == request.capacity();
    if (UseDirectory()) {
        // From here on the request carries a name, so matchFirst alone tells CreateLocally that
        // the client would accept any room of this capacity.
        if (seat.name.empty()) seat.name = UniqueRoomName();
        return AskDirectory(id, peer, seat, noMatch);
    }
    CreateLocally(id, peer, seat, noMatch);
}

// Serves both a server without a directory and a directory request that could not be answered. In
// the second case the name may already be generated, which is why matchFirst is tested beside the
// empty name.
void RoomServer::CreateLocally(PeerId id, Peer& peer, const SeatRequest& request, std::optional<uint32_t> noMatch) {
    bool wantsAnyRoom = request.matchFirst || (request.name.empty() && request.open && request.visible &&
                                               noMatch == request.capacity);
    if (uint64_t roomId = wantsAnyRoom ? FindOpenRoom(request.capacity) : 0) {
        m_log.Info(fmt::format("peer {} asked for a new room of capacity {} after finding none; room '{}' opened "
                               "since: joined it",
                               id, request.capacity, m_rooms.at(roomId)->Name()));
        Join(id, peer, roomId, false);
        return;
    }
    std::string name = request.name.empty() ? UniqueRoomName() : request.name;
    // UniqueRoomName has checked its own result against this map, so in practice this refuses a
    // name that came with the request.
    if (m_roomByName.count(name)) {
        m_out.Clear();
        m_out.mutable_create_room_failed()->set_message(fmt::format("a room named '{}' already exists", name));
        SendOutTo(id);
        return;
    }
    Join(id, peer, CreateRoomHere(name, request.capacity, request.open, request.visible, id), true);
}

// Enters the room in both maps. They must change together, because a lookup by name goes on to
// m_rooms.at, which throws for an unknown id. The new room is empty and unpublished: callers pass
// the id straight to Join, which adds the first participant and publishes.
uint64_t RoomServer::CreateRoomHere(const std::string& name, uint32_t capacity, bool open, bool visible, PeerId creator) {
    uint64_t roomId = m_nextRoomId++;
    auto room = std::make_unique<ServerRoom>(name, capacity, open, visible);
    // The allowance grows with the room: at a roomRatePerSeat of 50, four seats get a rate of 200.
    // A room without a capacity is given the configured number of seats instead.
    double seats = double(Seats(*room));
    room->SetLimiter(RateLimiter(m_config.roomRatePerSeat * seats, m_config.roomBurstPerSeat * seats, Now()));
    m_rooms[roomId] = std::move(room);
    m_roomByName[name] = roomId;
    m_log.Info(fmt::format("room '{}' created by peer {} (capacity {})", name, creator, capacity));
    return roomId;
}

// A room that is gone, closed or full is an answer, not bad input: only a malformed request
// counts as dropped. Hidden rooms are joined: visibility is for random matchmaking.
void RoomServer::OnJoinRoom(PeerId id, Peer& peer, const pb::JoinRoom& request) {
    auto refuse = [&](const std::string& why) {
        m_out.Clear();
        m_out.mutable_join_room_failed()->set_message(why);
        SendOutTo(id);
    };
    // The first problem found is the one reported. The ticket is checked for form only, at most 64
    // lowercase hex digits; an empty one passes and means a plain join.
    std::string why;
    if (peer.roomId) why = "already in a room";
    else if (peer.awaitingDirectory) why = "another room request is in progress";
    else if (!ValidName(request.name(), MAX_NAME_LENGTH, false)) why = "room name empty, too long or unprintable";
    else if (request.ticket().size() > 64 || request.ticket().find_first_not_of("0123456789abcdef") != std::string::npos)
        why = "malformed seat ticket";
    if (!why.empty()) {
        Drop(id, peer, DropReason::Invalid, why);
        return refuse(why);
    }
    if (!request.ticket().empty()) {
        // A seat another node kept here: the directory says whether it is real, once.
        if (!UseDirectory()) return refuse("the room directory cannot be reached to check the seat ticket");
        // The peer now waits for OnClaimAnswer. Nothing is sent yet, and whether the room exists
        // here is looked at only once the directory has accepted the ticket.
        peer.awaitingDirectory = true;
        uint64_t ask = m_directory->Claim(request.name(), request.ticket());
        SeatRequest seat;
        seat.kind = SeatRequest::Kind::Named;
        seat.name = request.name();
        m_claimWaits[ask] = DirectoryWait{id, peer.generation, seat, std::nullopt};
        return;
    }
    if (UseDirectory()) {
        SeatRequest seat;
        seat.kind = SeatRequest::Kind::Named;
        seat.name = request.name();
        return AskDirectory(id, peer, seat);
    }
    JoinByNameLocally(id, peer, request.name());
}

void RoomServer::JoinByNameLocally(PeerId id, Peer& peer, const std::string& name) {
    auto refuse = [&](const std::string& why) {
        m_out.Clear();
        m_out.mutable_join_room_failed()->set_message(why);
        SendOutTo(id);
    };
    auto found = m_roomByName.find(name);
    if (found == m_roomByName.end()) return refuse(fmt::format("there is no room '{}'", name));
    const ServerRoom& room = *m_rooms.at(found->second);
    // Join tests neither of these, so a closed or full room has to be turned away before it is
    // called.
    if (!room.IsOpen()) return refuse(fmt::format("room '{}' is closed", name));
    if (!room.CanJoin()) return refuse(fmt::format("room '{}' is full", name));
    Join(id, peer, found->second, false);
}

// ---- the room directory ----

void RoomServer::SetDirectory(RoomDirectory* directory, std::string nodeTag) {
    // The tag becomes part of the names from UniqueRoomName, which keeps nodes with different tags
    // from generating the same one.
    m_directory = directory;
    m_nodeTag = std::move(nodeTag);
    if (!m_directory) return;
    // Rooms may exist before the directory is attached, and it has to hear of them before it can
    // hand out their seats.
    for (auto& [id, room] : m_rooms) Publish(*room);
}

// Parks the request and returns; PollDirectory picks up the answer in a later Update. The wait
// keeps the whole request, so it can still be carried out locally if the directory turns out to be
// unreachable. It is stored only after RequestSeat has returned the number that the answer will
// carry.
void RoomServer::AskDirectory(PeerId id, Peer& peer, const SeatRequest& request, std::optional<uint32_t> noMatch) {
    peer.awaitingDirectory = true;
    uint64_t ask = m_directory->RequestSeat(request);
    m_seatWaits[ask] = DirectoryWait{id, peer.generation, request, noMatch};
}

void RoomServer::PollDirectory() {
    SeatAnswer seat;
    while (m_directory->PollSeat(seat)) OnSeatAnswer(seat);
    ClaimAnswer claim;
    while (m_directory->PollClaim(claim)) OnClaimAnswer(claim);
}

// Turns a directory answer into a join, a redirect or a refusal. Peers and rooms may have changed
// while the request was under way, so both are looked up again here: a Local answer still needs an
// open room with a free seat.
void RoomServer::OnSeatAnswer(const SeatAnswer& answer) {
    auto found = m_seatWaits.find(answer.request);
    if (found == m_seatWaits.end()) return;
    // Copied, because the erase below ends the entry that found points to.
    DirectoryWait wait = found->second;
    m_seatWaits.erase(found);
    if (!StillWaiting(wait)) {
        // Its seat is held until a publish says it is free again (or the hold expires). A room
        // placed here but not opened is left alone: other nodes' players may hold tickets to it.
        if (uint64_t roomId = RoomIdNamed(answer.room)) Publish(*m_rooms.at(roomId), answer.ticket);
        return;
    }
    PeerId id = wait.peer;
    Peer& peer = m_peers[id];
    // Cleared before the cases split, so the peer can make another request whichever way this one
    // ends.
    peer.awaitingDirectory = false;
    const SeatRequest& request = wait.request;
    if (request.kind == SeatRequest::Kind::Rejoin) return OnRejoinAnswer(id, peer, wait, answer);
    switch (answer.kind) {
        // The directory gives no decision here, so the stored request takes the same path as on a
        // server without one. For a create, that includes the earlier failed search.
        case SeatAnswer::Kind::Unavailable:
        case SeatAnswer::Kind::Unlisted:
            if (request.kind == SeatRequest::Kind::Random) return JoinRandomLocally(id, peer, request.capacity);
            if (request.kind == SeatRequest::Kind::Named) return JoinByNameLocally(id, peer, request.name);
            return CreateLocally(id, peer, request, wait.noMatch);
        case SeatAnswer::Kind::None:
            if (request.kind == SeatRequest::Kind::Random) {
                // Recorded as in JoinRandomLocally, so a create that follows is treated alike with
                // and without a directory.
                peer.noMatchCapacity = request.capacity;
                return RefuseRequest(id, request.kind, NO_MATCH_MESSAGE);
            }
            return RefuseRequest(id, request.kind, answer.message);
        case SeatAnswer::Kind::Ticket: return Redirect(id, answer, request.kind);
        case SeatAnswer::Kind::Placed: {
            if (RoomIdNamed(answer.room)) {
                Unpublish(answer.room);
                return RefuseRequest(id, request.kind, fmt::format("a room named '{}' already exists", answer.room));
            }
            Join(id, peer, CreateRoomHere(answer.room, request.capacity, request.open, request.visible, id), true,
                 answer.ticket);
            return;
        }
        case SeatAnswer::Kind::Local: {
            uint64_t roomId = RoomIdNamed(answer.room);
            if (!roomId && answer.waiting) {
                // Placed here and found before anyone came to open it: this player opens it.
                Join(id, peer, CreateRoomHere(answer.room, answer.capacity, answer.open, answer.visible, id), true,
                     answer.ticket);
                return;
            }
            ServerRoom* room = roomId ? m_rooms.at(roomId).get() : nullptr;
            if (!room || !room->IsOpen() || !room->CanJoin()) {
                // The directory was behind this node: what it says now corrects it.
                if (room) Publish(*room, answer.ticket);
                else Unpublish(answer.room);
                if (request.kind == SeatRequest::Kind::Random) peer.noMatchCapacity = request.capacity;
                return RefuseRequest(id, request.kind,
                                     request.kind == SeatRequest::Kind::Random
                                         ? std::string(NO_MATCH_MESSAGE)
                                         : fmt::format("room '{}' is {}", answer.room, room ? "full or closed" : "gone"));
            }
            if (request.kind == SeatRequest::Kind::Create)
                m_log.Info(fmt::format("peer {} asked for a new room of capacity {} after finding none; room '{}' "
                                       "opened since: joined it",
                                       id, request.capacity, answer.room));
            // The ticket travels with the join: the publish at its end reports the new player
            // count and releases the held seat together, so the seat is not counted twice.
            Join(id, peer, roomId, false, answer.ticket);
            return;
        }
    }
}

// Finishes a join made with a seat ticket. An accepted ticket leads to the existing room, or opens
// the room with the settings in the answer if no one has come yet.
void RoomServer::OnClaimAnswer(const ClaimAnswer& answer) {
    auto found = m_claimWaits.find(answer.request);
    if (found == m_claimWaits.end()) return;
    DirectoryWait wait = found->second;
    m_claimWaits.erase(found);
    uint64_t roomId = RoomIdNamed(answer.room);
    if (!StillWaiting(wait)) {
        // The player is gone but the seat is still held. Publishing the unchanged count with the
        // ticket ends the hold and so frees the seat.
        if (answer.ok && roomId) Publish(*m_rooms.at(roomId), answer.ticket);
        return;
    }
    PeerId id = wait.peer;
    Peer& peer = m_peers[id];
    peer.awaitingDirectory = false;
    if (!answer.ok) {
        m_log.Info(fmt::format("peer {} ({}) not let into room '{}': {}", id, peer.address, answer.room, answer.message));
        return RefuseRequest(id, SeatRequest::Kind::Named, answer.message);
    }
    if (!roomId) {
        // The first to arrive at a room the directory placed here opens it.
        Join(id, peer, CreateRoomHere(answer.room, answer.capacity, answer.open, answer.visible, id), true,
             answer.ticket);
        return;
    }
    ServerRoom& room = *m_rooms.at(roomId);
    if (!room.IsOpen() || !room.CanJoin()) {
        // The same release as above: the seat will not be used, so the directory hears the room's
        // present state and drops the hold.
        Publish(room, answer.ticket);
        return RefuseRequest(id, SeatRequest::Kind::Named, fmt::format("room '{}' is full or closed", answer.room));
    }
    Join(id, peer, roomId, false, answer.ticket);
}

// Tells the client where its seat is and changes nothing about the peer, which stays connected
// here and in no room. for_request says which request this answers. Rejoins do not come this way,
// as OnRejoinAnswer deals with them, so whatever is neither random nor create is a join by name.
void RoomServer::Redirect(PeerId id, const SeatAnswer& answer, SeatRequest::Kind kind) {
    m_out.Clear();
    auto* redirect = m_out.mutable_redirect();
    redirect->set_address(answer.address);
    redirect->set_room(answer.room);
    redirect->set_ticket(answer.ticket);
    redirect->set_for_request(kind == SeatRequest::Kind::Random   ? pb::REDIRECT_FOR_JOIN_RANDOM
                              : kind == SeatRequest::Kind::Create ? pb::REDIRECT_FOR_CREATE
                                                                  : pb::REDIRECT_FOR_JOIN);
    m_log.Info(fmt::format("peer {} sent to {} for room '{}'", id, answer.address, answer.room));
    SendOutTo(id);
}

// Each kind of request has its own failure message, so the client sees the failure of what it
// asked for. Kinds other than Random and Create are answered as a failed join.
void RoomServer::RefuseRequest(PeerId id, SeatRequest::Kind kind, const std::string& why) {
    m_out.Clear();
    if (kind == SeatRequest::Kind::Random) m_out.mutable_join_random_failed()->set_message(why);
    else if (kind == SeatRequest::Kind::Create) m_out.mutable_create_room_failed()->set_message(why);
    else m_out.mutable_join_room_failed()->set_message(why);
    SendOutTo(id);
}

// Reports a room's present state after a change, and does nothing without a directory, so callers
// need no test of their own. seated names a ticket whose hold ends with this report: after a join
// the player is in the count, and without one the seat becomes free.
void RoomServer::Publish(const ServerRoom& room, const std::string& seated) {
    if (!m_directory) return;
    m_directory->PublishRoom(
        DirectoryRoom{room.Name(), room.Capacity(), room.ActiveCount(), room.IsOpen(), room.IsVisible(), seated});
    m_directory->SetLoad(ActivePlayers());
}

// Takes a name instead of a room because RemoveFromRoom calls it after erasing the room. The load
// sent along then no longer includes that room.
void RoomServer::Unpublish(const std::string& name) {
    if (!m_directory) return;
    m_directory->RemoveRoom(name);
    m_directory->SetLoad(ActivePlayers());
}

// Leavers whose places are kept do not count as load; only active participants do.
int RoomServer::ActivePlayers() const {
    int active = 0;
    for (auto& [id, room] : m_rooms) active += room->ActiveCount();
    return active;
}

// The id alone is not enough: if peer 5 disconnects and a new connection gets slot 5, an answer
// meant for the first must not seat the second. The generations differ, so the answer is treated
// as unclaimed.
bool RoomServer::StillWaiting(const DirectoryWait& wait) const {
    return wait.peer < m_peers.size() && m_peers[wait.peer].connected &&
           m_peers[wait.peer].generation == wait.generation && !m_peers[wait.peer].kicked;
}

uint64_t RoomServer::RoomIdNamed(const std::string& name) const {
    auto named = m_roomByName.find(name);
    return named == m_roomByName.end() ? 0 : named->second;
}

// Skips names already in use here, for instance when a client chose the name room-7 itself. With
// the tag a, number 7 gives room-a-7. Only this node's rooms are looked at, so across nodes the
// tag has to make the difference.
std::string RoomServer::UniqueRoomName() {
    for (;;) {
        std::string name = m_nodeTag.empty() ? fmt::format("room-{}", m_nextRoomNumber++)
                                             : fmt::format("room-{}-{}", m_nodeTag, m_nextRoomNumber++);
        if (!m_roomByName.count(name)) return name;
    }
}

// Seats the peer without asking whether the room is open or has space; callers must have settled
// that. Add comes first, so that the room info sent to the newcomer lists it and the published
// count includes it. created tells the client whether its request opened the room.
void RoomServer::Join(PeerId id, Peer& peer, uint64_t roomId, bool created, const std::string& seated) {
    ServerRoom& room = *m_rooms.at(roomId);
    const RoomParticipant& participant = room.Add(id, peer.name, NewRejoinToken());
    peer.roomId = roomId;
    peer.actor = participant.actor;
    peer.noMatchCapacity.reset();
    TellJoined(id, room, participant, created);
    Publish(room, seated);
    m_log.Info(fmt::format("peer {} joined room '{}' as actor {} ({} of {})", id, room.Name(), participant.actor,
                           room.ActiveCount(), room.Capacity()));
}

// Sends in a fixed order: the newcomer learns its actor number and the room, the others learn of
// the newcomer, and then the buffered messages are replayed. Replayed earlier, they would speak of
// actors and a room that the client has not heard of.
void RoomServer::TellJoined(PeerId id, ServerRoom& room, const RoomParticipant& participant, bool created) {
    m_out.Clear();
    auto* joined = m_out.mutable_joined();
    FillRoomInfo(room, *joined->mutable_room());
    joined->set_actor(participant.actor);
    joined->set_created(created);
    joined->set_rejoin_token(participant.rejoinToken);
    SendOutTo(id);

    m_out.Clear();
    auto* entered = m_out.mutable_player_entered()->mutable_participant();
    entered->set_actor(participant.actor);
    entered->set_active(true);
    entered->set_name(participant.name);
    SendOutToRoom(room, participant.actor);

    // The stored bytes go out unchanged, so a late arrival sees the sender and server time of the
    // original message.
    PeerId self[] = {id};
    for (const BufferedMessage& message : room.Buffered()) SendBytes(self, message.bytes, Channel::Reliable);
}

uint64_t RoomServer::NewRejoinToken() {
    // Unguessable: a token is all it takes to come back as somebody's actor number.
    std::random_device source;
    // Two draws fill the upper and lower 32 bits. Zero is drawn again, because a request with no
    // token set reads as 0 and must not match a participant.
    uint64_t token = 0;
    while (token == 0) token = uint64_t(source()) << 32 | source();
    return token;
}

void RoomServer::OnRejoinRoom(PeerId id, Peer& peer, const pb::RejoinRoom& request) {
    const std::string& name = request.name();
    if (peer.roomId) {
        Drop(id, peer, DropReason::Invalid, "rejoin while in a room");
        return RefuseRejoin(id, peer, name, "already in a room");
    }
    if (peer.awaitingDirectory) {
        Drop(id, peer, DropReason::Invalid, "rejoin while another room request is in progress");
        return RefuseRejoin(id, peer, name, "another room request is in progress");
    }
    if (!ValidName(name, MAX_NAME_LENGTH, false)) {
        Drop(id, peer, DropReason::Invalid, "rejoin of a room name empty, too long or unprintable");
        return RefuseRejoin(id, peer, name, "no such room");
    }
    // Without a directory this node alone hands out its seats, so the rejoin can be decided on the
    // spot.
    if (!UseDirectory()) return RejoinHere(id, peer, name, request.token(), {});
    // Checked before asking, so a hopeless rejoin costs no round trip. RejoinHere checks again
    // after the answer, since the room may fill up or the kept place may expire in between.
    if (std::string why = RejoinRefusal(name, request.token()); !why.empty()) return RefuseRejoin(id, peer, name, why);
    // The seat its leaving freed was published: the directory may have given it to a player on
    // the way here from another node since, so the directory says whether it is still free.
    SeatRequest seat;
    seat.kind = SeatRequest::Kind::Rejoin;
    seat.name = name;
    peer.awaitingDirectory = true;
    uint64_t ask = m_directory->RequestSeat(seat);
    DirectoryWait wait{id, peer.generation, seat, std::nullopt};
    // The token stays in the wait and is not part of what the directory is asked; RejoinHere needs
    // it once the answer is in.
    wait.rejoinToken = request.token();
    m_seatWaits[ask] = wait;
}

void RoomServer::OnRejoinAnswer(PeerId id, Peer& peer, const DirectoryWait& wait, const SeatAnswer& answer) {
    const std::string& name = wait.request.name;
    switch (answer.kind) {
        case SeatAnswer::Kind::Local: return RejoinHere(id, peer, name, wait.rejoinToken, answer.ticket);
        // Neither answer comes with a held seat, so the rejoin goes on with an empty ticket and
        // this node's own check decides.
        case SeatAnswer::Kind::Unavailable:
        case SeatAnswer::Kind::Unlisted: return RejoinHere(id, peer, name, wait.rejoinToken, {});
        case SeatAnswer::Kind::None: return RefuseRejoin(id, peer, name, answer.message);
        case SeatAnswer::Kind::Ticket:
        case SeatAnswer::Kind::Placed: break;
    }
    // Never asked for: a rejoin's seat is in a room of this node.
    m_log.Warning(fmt::format("room directory answered peer {}'s rejoin of room '{}' with a seat elsewhere", id, name));
    RefuseRejoin(id, peer, name, "no such room");
}

// Returns the reason for a refusal, or an empty string when the rejoin may go ahead. It first
// expires overdue places, so a token past its time is refused even if the sweep in Update has not
// run yet. That can send messages and overwrite m_out. A closed room is no reason to refuse.
std::string RoomServer::RejoinRefusal(const std::string& name, uint64_t token) {
    uint64_t roomId = RoomIdNamed(name);
    if (!roomId) return "no such room";
    ServerRoom& room = *m_rooms.at(roomId);
    ExpireInactive(room, Now());
    if (room.IsFull()) return "the room is full";
    if (!room.KeepsInactive(token))
        return fmt::format("no place kept for this participant (leavers are kept {:g} s)", m_config.inactiveTtl);
    return {};
}

void RoomServer::RejoinHere(PeerId id, Peer& peer, const std::string& name, uint64_t token, const std::string& seated) {
    std::string why = RejoinRefusal(name, token);
    uint64_t roomId = RoomIdNamed(name);
    if (!why.empty()) {
        if (!seated.empty() && roomId) Publish(*m_rooms.at(roomId), seated);  // the held seat is free again
        return RefuseRejoin(id, peer, name, why);
    }
    ServerRoom& room = *m_rooms.at(roomId);
    // Uses the result without a null test, relying on RejoinRefusal just above: it found the token
    // among the kept places, and nothing has changed the room since.
    const RoomParticipant* participant = room.Reactivate(token, id);
    peer.roomId = roomId;
    peer.actor = participant->actor;
    peer.noMatchCapacity.reset();
    TellJoined(id, room, *participant, false);
    Publish(room, seated);
    m_log.Info(fmt::format("peer {} came back into room '{}' as actor {} ({} of {})", id, room.Name(), participant->actor,
                           room.ActiveCount(), room.Capacity()));
}

// A refused rejoin gets the same reply as a refused join by name, but the log names it as a
// return.
void RoomServer::RefuseRejoin(PeerId id, const Peer& peer, const std::string& name, const std::string& why) {
    m_log.Info(fmt::format("peer {} ({}) not let back into room '{}': {}", id, peer.address, name, why));
    m_out.Clear();
    m_out.mutable_join_room_failed()->set_message(why);
    SendOutTo(id);
}

// Ends kept places that are too old or too many, and tells the room. The others hear of a leaver
// twice: with inactive set to true when it leaves, and with false here, when it can no longer come
// back.
void RoomServer::ExpireInactive(ServerRoom& room, double now) {
    for (uint32_t actor : room.ExpireInactive(now, m_config.inactiveTtl, m_config.maxInactivePerRoom)) {
        m_out.Clear();
        auto* gone = m_out.mutable_player_left();
        gone->set_actor(actor);
        gone->set_inactive(false);
        SendOutToRoom(room, 0);
    }
}

void RoomServer::OnLeaveRoom(PeerId id, Peer& peer) {
    // A repeated leave finds the peer outside any room already: harmless, nothing to do.
    if (!peer.roomId) return;
    RemoveFromRoom(id, peer, true);
}

// The single way out of a room, used for leaving, kicks, disconnects and shutdown. The participant
// is only deactivated, so its place can be taken up again with the token. When the last active
// participant goes, the room closes at once and the kept places go with it.
void RoomServer::RemoveFromRoom(PeerId id, Peer& peer, bool tellPeer) {
    peer.heldState.clear();  // streams of the room just left are of no use any more
    // A flush for the cleared batch may still be queued. It does no harm: ReleaseDueState finds
    // nothing held or a newer batch number.
    peer.heldBytes = 0;
    auto it = m_rooms.find(peer.roomId);
    uint32_t actor = peer.actor;
    // The peer counts as outside before anything is sent, and its actor number was saved above
    // because the messages below still need it.
    peer.roomId = 0;
    peer.actor = 0;
    if (it == m_rooms.end()) return;
    ServerRoom& room = *it->second;
    uint32_t newHost = room.Deactivate(actor, Now());

    if (tellPeer) {
        m_out.Clear();
        m_out.mutable_left_room();
        SendOutTo(id);
    }
    m_log.Info(fmt::format("actor {} (peer {}) left room '{}'", actor, id, room.Name()));
    if (room.ActiveCount() == 0) {
        m_log.Info(fmt::format("room '{}' closed: nobody left", room.Name()));
        // Copied, since erasing the room destroys the name that Unpublish still needs.
        std::string name = room.Name();
        m_roomByName.erase(name);
        m_rooms.erase(it);
        Unpublish(name);
        return;
    }
    Publish(room);
    // Zero means there is no change of host to announce. A new host is announced before the
    // departure itself.
    if (newHost) {
        m_out.Clear();
        m_out.mutable_host_changed()->set_actor(newHost);
        SendOutToRoom(room, 0);
    }
    m_out.Clear();
    auto* left = m_out.mutable_player_left();
    left->set_actor(actor);
    left->set_inactive(true);
    SendOutToRoom(room, 0);

    // What the leaver made leaves with it; the others are told to destroy its objects.
    for (uint32_t first : room.ObjectsOwnedBy(actor)) {
        // The loop gets one view for each object, while the removed object lists all of its views.
        // Buffered messages for any of them go too, so later arrivals do not recreate the object.
        RoomObject object = room.RemoveObject(first);
        room.RemoveBufferedFor(object.views);
        m_out.Clear();
        auto* destroyed = m_out.mutable_object_destroyed();
        destroyed->set_sender(actor);
        destroyed->set_view_id(first);
        SendOutToRoom(room, 0);
    }
    // Catches what the loop cannot: calls the leaver made on scene views or on objects owned by
    // others.
    room.RemoveBufferedFrom(actor);
    ExpireInactive(room, Now());  // the list's bound
}

// ---- room messages ----

void RoomServer::OnSetRoomFlags(PeerId id, Peer& peer, ServerRoom& room, const pb::SetRoomFlags& request) {
    if (room.Host() != peer.actor) {
        Drop(id, peer, DropReason::Unauthorized, "only the host may change the room's flags");
        return;
    }
    // An absent field leaves its flag as it was. The broadcast below carries both flags in full
    // and includes the host, so everyone ends up with the same pair.
    if (request.has_open()) room.SetOpen(request.open());
    if (request.has_visible()) room.SetVisible(request.visible());
    Publish(room);
    m_out.Clear();
    auto* flags = m_out.mutable_room_flags();
    flags->set_open(room.IsOpen());
    flags->set_visible(room.IsVisible());
    SendOutToRoom(room, 0);
}

// Relays on the channel the event arrived on, so an unreliable event stays unreliable. With all
// receivers chosen, the sender gets its own event back from the server. Unlike buffered calls,
// events are not kept for later arrivals.
void RoomServer::OnRaiseEvent(PeerId id, Peer& peer, ServerRoom& room, Channel channel, const pb::RaiseEvent& request) {
    if (request.code() > MAX_EVENT_CODE || !pb::Receivers_IsValid(request.receivers()) ||
        (request.has_content() && !ValidValue(request.content(), 0))) {
        Drop(id, peer, DropReason::Invalid, "event code, receivers or content out of range");
        return;
    }
    m_out.Clear();
    auto* relay = m_out.mutable_event();
    relay->set_sender(peer.actor);
    relay->set_code(request.code());
    if (request.has_content()) *relay->mutable_content() = request.content();
    SendOutToRoom(room, request.receivers() == pb::RECEIVERS_ALL ? 0 : peer.actor, channel);
}

// Relays the call to everyone but the caller, whatever its target; here the target decides only
// whether a copy is kept for later arrivals.
void RoomServer::OnRemoteCall(PeerId id, Peer& peer, ServerRoom& room, const pb::RemoteCall& request) {
    if (!ValidName(request.method(), MAX_NAME_LENGTH, false) || !pb::RpcTarget_IsValid(request.target()) ||
        !ValidValues(request.args(), MAX_CALL_ARGUMENTS)) {
        Drop(id, peer, DropReason::Invalid, "call method, target or arguments out of range");
        return;
    }
    uint32_t view = request.view_id();
    // Scene views are recognised by their number and need no registration. Any other view must
    // belong to an object that exists in the room now.
    if (!IsSceneViewId(view) && !room.HasView(view)) {
        Drop(id, peer, DropReason::Invalid, fmt::format("call '{}' for unknown view {}", request.method(), view));
        return;
    }
    m_out.Clear();
    auto* relay = m_out.mutable_rpc();
    relay->set_sender(peer.actor);
    relay->set_view_id(view);
    relay->set_method(request.method());
    *relay->mutable_args() = request.args();
    relay->set_server_time(Now());
    SendOutToRoom(room, peer.actor);

    // Keeping the call stores what the send above left in m_bytes, so nothing else may be sent in
    // between.
    if (request.target() != pb::RPC_TARGET_ALL_BUFFERED) return;
    KeepForLaterArrivals(id, peer, room, false, view);
}

// Checks the whole request before changing anything, so a single bad view id refuses the creation
// with nothing registered or relayed. On success the object is registered, relayed to the others
// and kept for later arrivals.
void RoomServer::OnCreateObject(PeerId id, Peer& peer, ServerRoom& room, const pb::CreateObject& request) {
    if (!ValidName(request.template_name(), MAX_ASSET_NAME_LENGTH, false) || !Finite(request.position()) ||
        !Finite(request.rotation()) || !ValidValues(request.data(), MAX_CALL_ARGUMENTS)) {
        Drop(id, peer, DropReason::Invalid, "creation template, pose or data out of range");
        return;
    }
    const auto& views = request.view_ids();
    if (views.empty() || size_t(views.size()) > MAX_VIEWS_PER_OBJECT) {
        Drop(id, peer, DropReason::Invalid, fmt::format("creation with {} view ids", views.size()));
        return;
    }
    for (int i = 0; i < views.size(); ++i) {
        uint32_t view = views[i];
        // Searches only the ids before position i: for 7, 8, 7 the search at i = 2 finds the first
        // 7.
        bool duplicate = std::find(views.begin(), views.begin() + i, view) != views.begin() + i;
        // Clients pick view ids themselves, each inside the block of its own actor number, so two
        // participants creating objects at the same moment cannot choose the same id. The first
        // number of a block is not accepted.
        if (ViewIdOwnerBlock(view) != peer.actor || view % VIEW_ID_BLOCK == 0) {
            Drop(id, peer, DropReason::Unauthorized, fmt::format("view id {} outside actor {}'s block", view, peer.actor));
            return;
        }
        if (duplicate || room.HasView(view)) {
            Drop(id, peer, DropReason::Invalid, fmt::format("view id {} already in use", view));
            return;
        }
    }
    room.AddObject(peer.actor, std::vector<uint32_t>(views.begin(), views.end()));
    m_out.Clear();
    auto* created = m_out.mutable_object_created();
    created->set_sender(peer.actor);
    *created->mutable_object() = request;
    created->set_server_time(Now());
    SendOutToRoom(room, peer.actor);
    KeepForLaterArrivals(id, peer, room, true, uint32_t(views[0]));
}

// The number of seats by which rates and buffer shares are reckoned. It is at least 1 when the
// capacity is 0, so BufferShare does not divide by zero.
size_t RoomServer::Seats(const ServerRoom& room) const {
    return room.Capacity() ? room.Capacity() : std::max<uint32_t>(m_config.unlimitedRoomSeats, 1);
}

BufferUsage RoomServer::BufferShare(const ServerRoom& room) const {
    size_t seats = Seats(room);
    // The division rounds down, so the shares of a full room never add up to more than its total:
    // 1000 entries over 3 seats give 333 each, 999 together.
    return BufferUsage{m_config.maxRoomBufferEntries / seats, m_config.maxRoomBufferBytes / seats};
}

// Stores the message last serialized into m_bytes, so it must directly follow the send. The relay
// has already happened by then, so a refusal here affects only those who join later.
void RoomServer::KeepForLaterArrivals(PeerId id, Peer& peer, ServerRoom& room, bool isObject, uint32_t view) {
    const char* what = isObject ? "object" : "call";
    BufferUsage share = BufferShare(room);
    BufferUsage used = room.UsageOf(peer.actor);
    // Tests the usage as it would be with this message added, so one that fills the share exactly
    // is still kept.
    if (used.entries + 1 > share.entries || used.bytes + m_bytes.size() > share.bytes) {
        // One participant's calls must not crowd out what the others keep for later arrivals.
        ++m_stats.drops[size_t(DropReason::BufferFull)];
        // The counter above rises for each message not kept, while the warning depends on what
        // MarkOverShare returns and need not appear for each.
        if (room.MarkOverShare(peer.actor))
            m_log.Warning(fmt::format("room '{}': actor {} (peer {}, {}) is over its share of the room buffer ({} "
                                      "entries, {} bytes): its {}s are relayed but not kept for later arrivals",
                                      room.Name(), peer.actor, id, peer.address, share.entries, share.bytes, what));
        return;
    }
    // Only a room of no capacity with more participants than its counted seats gets here.
    if (room.BufferedCount() >= m_config.maxRoomBufferEntries ||
        room.BufferedBytes() + m_bytes.size() > m_config.maxRoomBufferBytes) {
        Drop(id, peer, DropReason::BufferFull, fmt::format("room '{}' buffer full: {} relayed, not kept", room.Name(), what));
        return;
    }
    room.Buffer(BufferedMessage{isObject, peer.actor, view, m_bytes});
}

// Handles two cases: a created object, which only its owner may destroy, and a scene view, which
// is the host's to destroy. Any view of an object is enough to name it, and the whole object goes.
void RoomServer::OnDestroyObject(PeerId id, Peer& peer, ServerRoom& room, const pb::DestroyObject& request) {
    uint32_t view = request.view_id();
    std::vector<uint32_t> views;
    if (const RoomObject* object = room.ObjectOfView(view)) {
        if (object->owner != peer.actor) {
            Drop(id, peer, DropReason::Unauthorized, fmt::format("destroy of view {} owned by actor {}", view, object->owner));
            return;
        }
        views = room.RemoveObject(view).views;
    } else if (IsSceneViewId(view)) {
        if (room.Host() != peer.actor) {
            Drop(id, peer, DropReason::Unauthorized, fmt::format("destroy of scene view {} by a non-host", view));
            return;
        }
        views = {view};
    } else {
        Drop(id, peer, DropReason::Invalid, fmt::format("destroy of unknown view {}", view));
        return;
    }
    // Later arrivals must not be sent the creation of something already destroyed, nor calls
    // addressed to it.
    room.RemoveBufferedFor(views);
    m_out.Clear();
    auto* destroyed = m_out.mutable_object_destroyed();
    destroyed->set_sender(peer.actor);
    // The others are told the object's first view, whichever of its views the request named.
    destroyed->set_view_id(views.front());
    SendOutToRoom(room, peer.actor);
}

// Checks each record's view before anything is relayed, so one view the sender does not own drops
// the whole update. Scene views count as the host's. The payloads are not interpreted; the relay
// carries the records byte for byte.
void RoomServer::OnState(PeerId id, Peer& peer, ServerRoom& room, const pb::StateUpdate& request) {
    StateRecordsReader reader(request.records());
    uint32_t view;
    std::string_view payload;
    bool isHost = room.Host() == peer.actor;
    while (reader.Next(view, payload)) {
        bool owned = ViewIdOwnerBlock(view) == peer.actor || (IsSceneViewId(view) && isHost);
        if (!owned) {
            Drop(id, peer, DropReason::Unauthorized, fmt::format("state for view {} it does not own", view));
            return;
        }
    }
    // Next also ends the loop when the framing breaks, so this can be asked only afterwards.
    if (reader.Malformed()) {
        Drop(id, peer, DropReason::Malformed, "state records with broken framing");
        return;
    }
    double now = Now();
    double sent = double(request.sent_time_ms()) / 1000.0;
    // The sender stamps by its own estimate of this clock, so a small lead is allowed. At 100.0 s
    // here, 100.04 is kept and 100.2 becomes 100.0; a stamp older than maxStateAge is replaced as
    // well.
    if (sent > now + 0.05 || sent < now - m_config.maxStateAge) sent = now;

    // The hottest message of all, encoded by hand into one buffer: what protobuf would write
    // for ServerMessage{state: StateRelay{sender, sent_time_ms, records}}.
    auto relayBytes = std::make_shared<std::string>();
    EncodeStateRelay(*relayBytes, peer.actor, uint64_t(std::llround(sent * 1000.0)), request.records());
    m_recipients.clear();
    room.ActivePeers(m_recipients, peer.actor);
    bool batch = m_config.stateBatching == StateBatching::Always ||
                 (m_config.stateBatching == StateBatching::WhenBusy && m_busy);
    // With two participants each receives a single stream, so there is nothing to combine and
    // holding would only add delay.
    if (!batch || room.ActiveCount() <= 2 || m_config.stateBatchWindow <= 0) {
        SendBytes(m_recipients, *relayBytes, Channel::Unreliable);
        return;
    }
    // Several streams converge on each participant: hold them briefly so they share datagrams.
    // The kernel's per-datagram cost, not the bytes, is what bounds a loaded server.
    for (PeerId recipient : m_recipients) HoldState(recipient, relayBytes);
}

// Adds a relay to the recipient's batch and sends the batch first if it would grow too large. With
// stateBatchBytes at 1200, 1000 bytes held and 300 new, the 1000 leave now and the 300 start a new
// batch. The bytes are shared, so one encoding can wait for several recipients without copies.
void RoomServer::HoldState(PeerId id, const std::shared_ptr<const std::string>& relay) {
    Peer& peer = m_peers[id];
    if (peer.heldBytes + relay->size() > m_config.stateBatchBytes) ReleaseState(id);
    if (peer.heldState.empty()) {
        // The first relay fixes the batch's deadline and later ones do not extend it. The number
        // tells ReleaseDueState whether this batch is still the one being held.
        peer.heldBatch = m_nextBatch++;
        m_heldFlushes.push_back({Now() + m_config.stateBatchWindow, id, peer.generation, peer.heldBatch});
    }
    peer.heldState.push_back(relay);
    peer.heldBytes += relay->size();
}

void RoomServer::ReleaseState(PeerId id) {
    Peer& peer = m_peers[id];
    if (peer.heldState.empty()) return;
    PeerId one[] = {id};
    // A single relay is already a complete ServerMessage, so it goes out as it is and saves the
    // batch's tag and length.
    if (peer.heldState.size() == 1) {
        SendBytes(one, *peer.heldState.front(), Channel::Unreliable);
    } else {
        // ServerMessage{state_batch}: tag, length, then the held relays as they are.
        m_batch.clear();
        m_batch.append(BATCH_TAG_BYTES, sizeof BATCH_TAG_BYTES);
        // heldBytes must equal the summed sizes of the held relays exactly; it is the length
        // prefix, and a wrong one would make the message unreadable.
        PutVarint(m_batch, peer.heldBytes);
        for (auto& relay : peer.heldState) m_batch += *relay;
        m_transport.Send(one, Channel::Unreliable, std::span(reinterpret_cast<const uint8_t*>(m_batch.data()), m_batch.size()));
        // Counts relays, not datagrams, so the figure means the same with and without batching.
        m_stats.messagesOut += peer.heldState.size();
    }
    peer.heldState.clear();
    peer.heldBytes = 0;
}

// Each entry is due one fixed window after it was queued, so the queue is in order of time and
// looking at the front is enough. Batches that left early keep their entry; the generation and
// batch number show that it is out of date.
void RoomServer::ReleaseDueState(double now) {
    while (!m_heldFlushes.empty() && m_heldFlushes.front().due <= now) {
        HeldFlush flush = m_heldFlushes.front();
        m_heldFlushes.pop_front();
        if (flush.peer >= m_peers.size()) continue;
        Peer& peer = m_peers[flush.peer];
        if (peer.generation == flush.generation && peer.heldBatch == flush.batch) ReleaseState(flush.peer);
    }
}

void RoomServer::OnLoadScene(PeerId id, Peer& peer, ServerRoom& room, const pb::LoadScene& request) {
    if (room.Host() != peer.actor) {
        Drop(id, peer, DropReason::Unauthorized, "only the host may load a scene for the room");
        return;
    }
    if (!ValidName(request.scene(), MAX_ASSET_NAME_LENGTH, false)) {
        Drop(id, peer, DropReason::Invalid, "scene name empty, too long or unprintable");
        return;
    }
    // Stored in the room so that FillRoomInfo can give the scene to those who join later; the
    // present participants, apart from the host, get the message below.
    room.SetScene(request.scene());
    m_log.Info(fmt::format("room '{}': host loads scene '{}'", room.Name(), request.scene()));
    m_out.Clear();
    auto* load = m_out.mutable_scene_load();
    load->set_sender(peer.actor);
    load->set_scene(request.scene());
    SendOutToRoom(room, peer.actor);
}

// ---- sending ----

ServerRoom* RoomServer::RoomOf(const Peer& peer) {
    if (!peer.roomId) return nullptr;
    auto it = m_rooms.find(peer.roomId);
    return it == m_rooms.end() ? nullptr : it->second.get();
}

// Everything sent except combined state batches passes through here. A reliable send sets
// m_reliableQueued, which makes Service flush after the current event. messagesOut counts
// recipients: one message to five peers adds five.
void RoomServer::SendBytes(std::span<const PeerId> peers, const std::string& bytes, Channel channel) {
    if (peers.empty()) return;
    if (channel == Channel::Reliable) m_reliableQueued = true;
    m_transport.Send(peers, channel, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    m_stats.messagesOut += peers.size();
}

// Serializes once for all recipients and leaves the bytes in m_bytes for KeepForLaterArrivals.
// This happens even without recipients: a player alone in a room still needs its creations kept
// for those who come later.
void RoomServer::SendOut(std::span<const PeerId> peers, Channel channel) {
    m_bytes.clear();
    m_out.SerializeToString(&m_bytes);
    SendBytes(peers, m_bytes, channel);
}

void RoomServer::SendOutTo(PeerId peer, Channel channel) {
    PeerId one[] = {peer};
    SendOut(one, channel);
}

// An exceptActor of 0 leaves nobody out. It refills m_recipients, so it must not be called while
// that list is being walked.
void RoomServer::SendOutToRoom(const ServerRoom& room, uint32_t exceptActor, Channel channel) {
    m_recipients.clear();
    room.ActivePeers(m_recipients, exceptActor);
    SendOut(m_recipients, channel);
}

void RoomServer::FillRoomInfo(const ServerRoom& room, pb::RoomInfo& info) const {
    info.set_name(room.Name());
    info.set_capacity(room.Capacity());
    info.set_open(room.IsOpen());
    info.set_visible(room.IsVisible());
    info.set_host(room.Host());
    info.set_scene(room.Scene());
    // Participants who left but whose places are kept are listed too, marked as not active.
    for (auto& p : room.Participants()) {
        auto* out = info.add_participants();
        out->set_actor(p.actor);
        out->set_active(p.active);
        out->set_name(p.name);
    }
}

RoomServer::RoomSummary RoomServer::Summarise(const ServerRoom& room) const {
    return RoomSummary{room.Name(), room.Capacity(), room.IsOpen(),  room.IsVisible(),
                       room.Host(), room.ActiveCount(), room.Scene(), room.BufferedCount()};
}

std::optional<RoomServer::RoomSummary> RoomServer::FindRoom(std::string_view name) const {
    auto it = m_roomByName.find(std::string(name));
    if (it == m_roomByName.end()) return std::nullopt;
    return Summarise(*m_rooms.at(it->second));
}

// Builds a new list at each call, so it shows the rooms at that moment and does not follow later
// changes.
std::vector<RoomServer::RoomSummary> RoomServer::Rooms() const {
    std::vector<RoomSummary> out;
    for (auto& [id, room] : m_rooms) out.push_back(Summarise(*room));
    return out;
}

}  // namespace Engine
