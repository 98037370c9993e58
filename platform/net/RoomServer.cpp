#include "platform/net/RoomServer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "platform/net/internal/ProtobufLog.h"
#include "platform/net/SecureRandom.h"
#include "platform/net/ServerMetrics.h"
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

static_assert(pb::ServerMessage::kStateFieldNumber == 1 && pb::StateRelay::kSenderFieldNumber == 1 &&
                  pb::StateRelay::kSentTimeMsFieldNumber == 2 && pb::StateRelay::kRecordsFieldNumber == 3,
              "the hand-encoded state relay expects ServerMessage.state = 1 and StateRelay {sender = 1, "
              "sent_time_ms = 2, records = 3}");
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

RefusalCause RefusalCauseOf(const SeatDecision& decision) {
    if (decision.draining) return RefusalCause::Draining;
    if (!decision.dropped.empty()) return RefusalCause::Invalid;
    if (decision.message == NO_MATCH_MESSAGE) return RefusalCause::NoMatch;
    return RefusalCause::Other;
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
    : m_transport(transport),
      m_log(log),
      m_config(config),
      m_clock(clock ? std::move(clock) : MonotonicClock()),
      m_matchmaker(log, config),
      m_batcher(transport, config, m_clock),
      m_dropLog(config.dropLogsPerInterval, config.dropLogInterval),
      m_kickLog(config.dropLogsPerInterval, config.dropLogInterval),
      m_refusalLog(config.dropLogsPerInterval, config.dropLogInterval),
      m_connectionLog(config.dropLogsPerInterval, config.dropLogInterval),
      m_roomLog("room lines", config.roomLogRate, config.roomLogBurst, config.dropLogInterval),
      m_peerLog("connection lines", config.roomLogRate, config.roomLogBurst, config.dropLogInterval) {
    m_config.messageLimits = m_config.messageLimits.Clamped();
    RouteProtobufLog();
}

RoomServer::~RoomServer() = default;

int RoomServer::Service(int timeoutMs) {
    TransportEvent event;
    int handled = 0;
    // A directory answer is what a joining player waits for: look for it often meanwhile.
    if (m_matchmaker.Pending()) timeoutMs = std::min(timeoutMs, 1);
    bool got = m_transport.Poll(event, timeoutMs);
    while (got) {
        HandleEvent(event);
        // Calls and events are what players wait for: they leave now, not after the round.
        if (m_reliableQueued) {
            m_reliableQueued = false;
            m_transport.Flush();
        }
        if (++handled >= MAX_EVENTS_PER_SERVICE) break;
        got = m_transport.Poll(event, 0);
    }
    Update();
    if (m_config.stateBatching == StateBatching::WhenBusy) m_batcher.MeasureLoad();
    return handled;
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

void RoomServer::Update() {
    double now = Now();
    m_stats.messagesOut += m_batcher.ReleaseDue();
    PollDirectory();
    if (now - m_lastRoomSweep >= 1.0) {
        m_lastRoomSweep = now;
        for (auto& [id, room] : m_rooms.All())
            if (room->InactiveCount() > 0) ExpireInactive(*room, now);
    }
    // Timeouts and log windows need no finer grain than this; the loop may run very often.
    if (now - m_lastPeerSweep < 0.1) return;
    m_lastPeerSweep = now;
    for (PeerId id = 0; id < m_peers.size(); ++id) {
        Peer& peer = m_peers[id];
        if (!peer.connected || peer.kicked) continue;
        if (!peer.greeted && now - peer.connectedAt > m_config.helloTimeout)
            Kick(id, peer, DisconnectCause::HandshakeTimeout, "no Hello in time");
        else if (peer.greeted && !peer.roomId && m_config.lobbyIdleTimeout > 0 &&
                 now - peer.lastActive > m_config.lobbyIdleTimeout && !m_matchmaker.Waiting(id))
            Kick(id, peer, DisconnectCause::LobbyIdle,
                 fmt::format("in no room and silent for {:g} s", m_config.lobbyIdleTimeout));
    }
    FlushLogCaps(now);
}

void RoomServer::FlushLogCaps(double now) {
    m_dropLog.Flush(now, [&](const std::string& host, uint64_t held) {
        m_log.Warning(fmt::format("from {}: {} more dropped messages not logged", host, held));
    });
    m_kickLog.Flush(now, [&](const std::string& host, uint64_t held) {
        m_log.Warning(fmt::format("from {}: {} more peers disconnected by the server, not logged", host, held));
    });
    m_refusalLog.Flush(now, [&](const std::string& host, uint64_t held) {
        m_log.Info(fmt::format("from {}: {} more refused room requests not logged", host, held));
    });
    m_connectionLog.Flush(now, [&](const std::string& host, uint64_t held) {
        m_log.Warning(fmt::format("from {}: {} more connections turned away, not logged", host, held));
    });
    if (std::string summary = m_roomLog.Flush(now); !summary.empty()) m_log.Info(summary);
    if (std::string summary = m_peerLog.Flush(now); !summary.empty()) m_log.Info(summary);
}

void RoomServer::RoomLine(const char* kind, const std::string& line) {
    if (m_roomLog.Allow(kind, Now())) m_log.Info(line);
}

void RoomServer::Shutdown() {
    for (PeerId id = 0; id < m_peers.size(); ++id) {
        Peer& peer = m_peers[id];
        if (!peer.connected || peer.kicked) continue;
        if (peer.roomId) RemoveFromRoom(id, peer, false);
        peer.kicked = true;
        m_matchmaker.Forget(id);
        m_transport.Disconnect(id, DisconnectCause::ServerShutdown);
    }
    m_transport.Flush();
}

// ---- connections ----

void RoomServer::OnConnect(PeerId id) {
    if (id >= m_peers.size()) m_peers.resize(id + 1);
    Peer& peer = m_peers[id];
    if (peer.connected) OnDisconnect(id, 0);  // a transport reusing a slot it never closed
    double now = Now();
    peer = Peer{};
    peer.connected = true;
    peer.address = m_transport.PeerAddress(id);
    peer.connectedAt = now;
    peer.limiter = RateLimiter(m_config.messageRate, m_config.messageBurst, now);
    peer.floodWindowStart = now;
    peer.host = m_transport.PeerHost(id);
    peer.lastActive = now;
    ++m_peerCount;
    ++m_stats.connections;
    size_t& fromHost = m_peersByHost[peer.host];
    std::string refusal = ConnectionRefusal(fromHost);
    ++fromHost;
    if (!refusal.empty()) {
        // Turned away at the door: it never counts as this server's peer, and says nothing more.
        peer.kicked = true;
        peer.refused = true;
        ++m_stats.refusedConnections;
        if (m_connectionLog.Allow(peer.host, now))
            m_log.Warning(fmt::format("peer {} ({}) turned away: {}", id, peer.address, refusal));
        m_transport.Disconnect(id, DisconnectCause::TooManyConnections);
        return;
    }
    if (m_peerLog.Allow("connected", now)) m_log.Info(fmt::format("peer {} connected from {}", id, peer.address));
}

std::string RoomServer::ConnectionRefusal(size_t fromHost) const {
    if (fromHost >= m_config.maxPeersPerAddress)
        return fmt::format("{} connections from that address (limit {})", fromHost, m_config.maxPeersPerAddress);
    size_t reserved = std::min(m_config.reservedForNewAddresses, m_config.maxPeers / 8);
    // m_peerCount counts this one already.
    if (fromHost > 0 && m_peerCount > m_config.maxPeers - reserved)
        return fmt::format("{} of {} connections taken, the last {} kept for addresses with none", m_peerCount - 1,
                           m_config.maxPeers, reserved);
    return {};
}

void RoomServer::OnDisconnect(PeerId id, uint32_t reason) {
    if (id >= m_peers.size() || !m_peers[id].connected) return;
    Peer& peer = m_peers[id];
    if (peer.roomId) RemoveFromRoom(id, peer, false);
    m_matchmaker.Forget(id);
    m_batcher.Discard(id);
    if (!peer.refused && m_peerLog.Allow("disconnected", Now()))
        m_log.Info(fmt::format("peer {} ({}) disconnected: {}", id, peer.address, DisconnectCauseName(DisconnectCause(reason))));
    if (auto fromHost = m_peersByHost.find(peer.host); fromHost != m_peersByHost.end() && --fromHost->second == 0)
        m_peersByHost.erase(fromHost);
    peer = Peer{};
    --m_peerCount;
}

void RoomServer::Kick(PeerId id, Peer& peer, DisconnectCause cause, std::string_view why) {
    if (peer.kicked) return;
    if (m_metrics) m_metrics->CountKick(cause);
    if (m_kickLog.Allow(peer.host, Now()))
        m_log.Warning(fmt::format("peer {} ({}) disconnected by the server ({}): {}", id, peer.address,
                                  DisconnectCauseName(cause), why));
    if (peer.roomId) RemoveFromRoom(id, peer, false);
    peer.kicked = true;
    m_matchmaker.Forget(id);
    m_transport.Disconnect(id, cause);
}

void RoomServer::Drop(PeerId id, Peer& peer, DropReason reason, std::string_view detail) {
    ++m_stats.drops[size_t(reason)];
    if (!m_dropLog.Allow(peer.host, Now())) return;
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
        if (now - peer.floodWindowStart >= 1.0) {
            peer.floodWindowStart = now;
            peer.floodDrops = 0;
        }
        if (m_metrics) m_metrics->CountRateLimited(false);
        Drop(id, peer, DropReason::RateLimited, "over the message-rate limit");
        if (++peer.floodDrops > m_config.floodKickDrops) Kick(id, peer, DisconnectCause::Flooding, "flooding");
        return;
    }
    // Parsing into an arena on a reused block keeps the hot path free of heap allocations.
    google::protobuf::ArenaOptions options;
    options.initial_block = m_arenaBlock.data();
    options.initial_block_size = m_arenaBlock.size();
    google::protobuf::Arena arena(options);
    auto* message = google::protobuf::Arena::CreateMessage<pb::ClientMessage>(&arena);
    ProtobufLogCapture complaints;  // e.g. a text field that is not UTF-8: one line per message
    if (size == 0 || !message->ParseFromArray(data, int(size))) {
        Drop(id, peer, DropReason::Malformed,
             complaints.Count() ? fmt::format("{} bytes that do not parse ({})", size, complaints.First())
                                : fmt::format("{} bytes that do not parse", size));
        return;
    }
    if (message->body_case() == pb::ClientMessage::BODY_NOT_SET) {
        Drop(id, peer, DropReason::Unknown, fmt::format("{} bytes with no known message", size));
        return;
    }
    if (m_metrics) m_metrics->CountIn(int(message->body_case()), size);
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

void RoomServer::Dispatch(PeerId id, Peer& peer, Channel channel, const pb::ClientMessage& in) {
    using Body = pb::ClientMessage;
    if (!peer.greeted) {
        if (in.body_case() == Body::kHello) OnHello(id, peer, in.hello());
        else Drop(id, peer, DropReason::BeforeHello, "message before Hello");
        return;
    }
    // Pings keep a connection alive but are no sign of a player: only the rest counts as activity.
    if (in.body_case() != Body::kPing) peer.lastActive = Now();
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
    if (!room->TakeMessage(Now())) {
        if (m_metrics) m_metrics->CountRateLimited(true);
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
    peer.greeted = true;
    peer.lastActive = Now();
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

// ---- seat requests ----

SeatAsk RoomServer::AskOf(PeerId id, const Peer& peer, SeatRequest::Kind kind, const std::string& name) const {
    SeatAsk ask;
    ask.peer = id;
    ask.kind = kind;
    ask.name = name;
    ask.inRoom = peer.roomId != 0;
    ask.address = peer.address;
    ask.now = Now();
    return ask;
}

void RoomServer::OnJoinRandom(PeerId id, Peer& peer, const pb::JoinRandomRoom& request) {
    SeatAsk ask = AskOf(id, peer, SeatRequest::Kind::Random);
    ask.capacity = request.capacity();
    Apply(m_matchmaker.Decide(ask, m_rooms));
}

void RoomServer::OnCreateRoom(PeerId id, Peer& peer, const pb::CreateRoom& request) {
    SeatAsk ask = AskOf(id, peer, SeatRequest::Kind::Create, request.name());
    ask.capacity = request.capacity();
    ask.open = !request.closed();
    ask.visible = !request.hidden();
    if (std::string why = PropertiesRefusal(request); !why.empty()) {
        SeatDecision refusal;
        refusal.kind = SeatDecision::Kind::Refuse;
        refusal.request = SeatRequest::Kind::Create;
        refusal.peer = id;
        refusal.room = request.name();
        refusal.message = why;
        refusal.logRefusal = true;
        return Apply(refusal);
    }
    ask.properties.insert(request.properties().begin(), request.properties().end());
    Apply(m_matchmaker.Decide(ask, m_rooms));
}

std::string RoomServer::PropertiesRefusal(const pb::CreateRoom& request) {
    if (request.properties_size() > int(MAX_ROOM_PROPERTIES))
        return fmt::format("more than {} room properties", MAX_ROOM_PROPERTIES);
    for (const auto& [key, value] : request.properties())
        if (!ValidName(key, MAX_NAME_LENGTH, false) || !ValidName(value, MAX_NAME_LENGTH, true))
            return fmt::format("room property names and texts are printable and at most {} bytes", MAX_NAME_LENGTH);
    return {};
}

void RoomServer::OnJoinRoom(PeerId id, Peer& peer, const pb::JoinRoom& request) {
    SeatAsk ask = AskOf(id, peer, SeatRequest::Kind::Named, request.name());
    ask.ticket = request.ticket();
    Apply(m_matchmaker.Decide(ask, m_rooms));
}

void RoomServer::OnRejoinRoom(PeerId id, Peer& peer, const pb::RejoinRoom& request) {
    SeatAsk ask = AskOf(id, peer, SeatRequest::Kind::Rejoin, request.name());
    ask.rejoinToken = request.token();
    ask.rejoinActor = request.actor();
    Apply(m_matchmaker.Decide(ask, m_rooms));
}

void RoomServer::SetDirectory(RoomDirectory* directory, std::string nodeTag) {
    m_matchmaker.SetDirectory(directory, std::move(nodeTag), m_rooms);
    m_matchmaker.SetRequestRate(m_config.directoryRequestRate, m_config.directoryRequestBurst, [this] { return Now(); });
}

void RoomServer::PollDirectory() {
    SeatDecision decision;
    while (m_matchmaker.NextAnswer(m_rooms, decision)) Apply(decision);
}

void RoomServer::Apply(const SeatDecision& decision) {
    PeerId id = decision.peer;
    if (id >= m_peers.size() || !m_peers[id].connected) return;
    Peer& peer = m_peers[id];
    switch (decision.kind) {
        case SeatDecision::Kind::Seat: return Join(id, peer, decision.roomId, false, decision.seated);
        case SeatDecision::Kind::Create:
            return Join(id, peer, CreateRoomHere(decision), true, decision.seated);
        case SeatDecision::Kind::Rejoin: return ApplyRejoin(decision);
        case SeatDecision::Kind::Redirect: return Redirect(decision);
        case SeatDecision::Kind::Refuse: return Refuse(decision);
        case SeatDecision::Kind::Wait: return;
    }
}

void RoomServer::Refuse(const SeatDecision& decision) {
    PeerId id = decision.peer;
    Peer& peer = m_peers[id];
    if (!decision.dropped.empty()) Drop(id, peer, decision.dropReason, decision.dropped);
    if (decision.request == SeatRequest::Kind::Rejoin) ++m_stats.refusedRejoins;
    if (decision.logRefusal && m_refusalLog.Allow(peer.host, Now()))
        m_log.Info(fmt::format("peer {} ({}) not let {} room '{}': {}", id, peer.address,
                               decision.request == SeatRequest::Kind::Rejoin ? "back into" : "into", decision.room,
                               decision.message));
    m_out.Clear();
    if (decision.request == SeatRequest::Kind::Random) m_out.mutable_join_random_failed()->set_message(decision.message);
    else if (decision.request == SeatRequest::Kind::Create) m_out.mutable_create_room_failed()->set_message(decision.message);
    else m_out.mutable_join_room_failed()->set_message(decision.message);
    SendOutTo(id);
    if (m_metrics) m_metrics->CountRefusal(RefusalCauseOf(decision));
    if (decision.draining && !peer.kicked) {
        // Told why in the cause the client shows, rather than left to make a room elsewhere here.
        m_log.Info(fmt::format("peer {} ({}) let go: this node is draining", id, peer.address));
        peer.kicked = true;
        m_matchmaker.Forget(id);
        m_transport.Disconnect(id, DisconnectCause::ServerDraining);
    }
}

void RoomServer::Redirect(const SeatDecision& decision) {
    m_out.Clear();
    auto* redirect = m_out.mutable_redirect();
    redirect->set_address(decision.address);
    redirect->set_room(decision.room);
    redirect->set_ticket(decision.ticket);
    redirect->set_for_request(decision.request == SeatRequest::Kind::Random   ? pb::REDIRECT_FOR_JOIN_RANDOM
                              : decision.request == SeatRequest::Kind::Create ? pb::REDIRECT_FOR_CREATE
                                                                              : pb::REDIRECT_FOR_JOIN);
    RoomLine("redirected", fmt::format("peer {} sent to {} for room '{}'", decision.peer, decision.address, decision.room));
    SendOutTo(decision.peer);
}

// Whether the room keeps the leaver is the room's to say, at the moment it comes back.
void RoomServer::ApplyRejoin(const SeatDecision& decision) {
    PeerId id = decision.peer;
    Peer& peer = m_peers[id];
    const std::string& name = decision.room;
    if (std::string why = RejoinRefusal(name, decision.rejoinToken, decision.rejoinActor); !why.empty()) {
        // The held seat is free again.
        if (const ServerRoom* room = m_rooms.Named(name); room && !decision.seated.empty())
            m_matchmaker.Publish(*room, m_rooms, decision.seated);
        SeatDecision refusal = decision;
        refusal.kind = SeatDecision::Kind::Refuse;
        refusal.message = why;
        refusal.logRefusal = true;
        return Refuse(refusal);
    }
    if (decision.confirmWithDirectory)
        return Apply(m_matchmaker.ConfirmRejoin(id, name, decision.rejoinToken, decision.rejoinActor));
    uint64_t roomId = m_rooms.IdNamed(name);
    ServerRoom& room = *m_rooms.Find(roomId);
    const RoomParticipant* participant = room.Reactivate(decision.rejoinActor, decision.rejoinToken, id, NewRejoinToken());
    peer.roomId = roomId;
    peer.actor = participant->actor;
    m_matchmaker.Seated(id);
    TellJoined(id, room, *participant, false);
    m_matchmaker.Publish(room, m_rooms, decision.seated);
    RoomLine("came back", fmt::format("peer {} came back into room '{}' as actor {} ({} of {})", id, room.Name(),
                                      participant->actor, room.ActiveCount(), room.Capacity()));
}

// A room, open or closed, takes back only its own leavers, each as the actor it was, with the
// token of its last join (used once), within their time. Anyone else hears the same whether the
// room exists or not: a hidden room's name is its key, and rejoins are not limited as joins by
// name are.
std::string RoomServer::RejoinRefusal(const std::string& name, uint64_t token, uint32_t actor) {
    ServerRoom* room = m_rooms.Named(name);
    if (room) ExpireInactive(*room, Now());
    if (!room || !room->KeepsInactive(actor, token))
        return fmt::format("no place kept for this participant (leavers are kept {:g} s)", m_config.inactiveTtl);
    if (room->IsFull()) return "the room is full";
    return {};
}

uint64_t RoomServer::CreateRoomHere(const SeatDecision& decision) {
    const std::string& name = decision.room;
    uint32_t capacity = decision.capacity;
    PeerId creator = decision.peer;
    auto room = std::make_unique<ServerRoom>(name, capacity, decision.open, decision.visible);
    room->SetProperties(decision.properties);
    double seats = double(Seats(*room));
    room->SetLimiter(RateLimiter(m_config.roomRatePerSeat * seats, m_config.roomBurstPerSeat * seats, Now()));
    uint64_t roomId = m_rooms.Add(std::move(room));
    RoomLine("created", fmt::format("room '{}' created by peer {} (capacity {})", name, creator, capacity));
    return roomId;
}

void RoomServer::Join(PeerId id, Peer& peer, uint64_t roomId, bool created, const std::string& seated) {
    ServerRoom& room = *m_rooms.Find(roomId);
    const RoomParticipant& participant = room.Add(id, peer.name, NewRejoinToken());
    peer.roomId = roomId;
    peer.actor = participant.actor;
    m_matchmaker.Seated(id);
    TellJoined(id, room, participant, created);
    m_matchmaker.Publish(room, m_rooms, seated);
    RoomLine("joined", fmt::format("peer {} joined room '{}' as actor {} ({} of {})", id, room.Name(), participant.actor,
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

// Unguessable: a token is all it takes to come back as somebody's actor number.
uint64_t RoomServer::NewRejoinToken() { return NonZeroRandom(m_random); }

void RoomServer::SetRandomSource(RandomSource source) {
    m_random = source;
    m_matchmaker.SetRandomSource(std::move(source));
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

void RoomServer::RemoveFromRoom(PeerId id, Peer& peer, bool tellPeer) {
    m_batcher.Discard(id);  // streams of the room just left are of no use any more
    uint64_t roomId = peer.roomId;
    ServerRoom* found = m_rooms.Find(roomId);
    uint32_t actor = peer.actor;
    peer.roomId = 0;
    peer.actor = 0;
    if (!found) return;
    ServerRoom& room = *found;
    uint32_t newHost = room.Deactivate(actor, Now());

    if (tellPeer) {
        m_out.Clear();
        m_out.mutable_left_room();
        SendOutTo(id);
    }
    RoomLine("left", fmt::format("actor {} (peer {}) left room '{}'", actor, id, room.Name()));
    if (room.ActiveCount() == 0) {
        RoomLine("closed", fmt::format("room '{}' closed: nobody left", room.Name()));
        std::string name = room.Name();
        m_rooms.Remove(roomId);
        m_matchmaker.Unpublish(name, m_rooms);
        return;
    }
    m_matchmaker.Publish(room, m_rooms);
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
        RoomObject object = room.RemoveObject(first);
        room.RemoveBufferedFor(object.views);
        m_out.Clear();
        auto* destroyed = m_out.mutable_object_destroyed();
        destroyed->set_sender(actor);
        destroyed->set_view_id(first);
        SendOutToRoom(room, 0);
    }
    room.RemoveBufferedFrom(actor);
    ExpireInactive(room, Now());  // the list's bound
}

// ---- room messages ----

void RoomServer::OnSetRoomFlags(PeerId id, Peer& peer, ServerRoom& room, const pb::SetRoomFlags& request) {
    if (room.Host() != peer.actor) {
        Drop(id, peer, DropReason::Unauthorized, "only the host may change the room's flags");
        return;
    }
    if (request.has_open()) room.SetOpen(request.open());
    if (request.has_visible()) room.SetVisible(request.visible());
    m_matchmaker.Publish(room, m_rooms);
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
    if (reader.Malformed()) {
        Drop(id, peer, DropReason::Malformed, "state records with broken framing");
        return;
    }
    double now = Now();
    double sent = double(request.sent_time_ms()) / 1000.0;
    if (sent > now + 0.05 || sent < now - m_config.maxStateAge) sent = now;

    // The hottest message of all, encoded by hand into one buffer: what protobuf would write
    // for ServerMessage{state: StateRelay{sender, sent_time_ms, records}}.
    auto relayBytes = std::make_shared<std::string>();
    EncodeStateRelay(*relayBytes, peer.actor, uint64_t(std::llround(sent * 1000.0)), request.records());
    m_recipients.clear();
    room.ActivePeers(m_recipients, peer.actor);
    if (!m_batcher.Holds(room.ActiveCount())) {
        SendBytes(m_recipients, *relayBytes, Channel::Unreliable);
        return;
    }
    // Several streams converge on each participant: hold them briefly so they share datagrams.
    // The kernel's per-datagram cost, not the bytes, is what bounds a loaded server.
    for (PeerId recipient : m_recipients) m_stats.messagesOut += m_batcher.Hold(recipient, relayBytes);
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

void RoomServer::SendBytes(std::span<const PeerId> peers, const std::string& bytes, Channel channel) {
    if (peers.empty()) return;
    if (channel == Channel::Reliable) m_reliableQueued = true;
    m_transport.Send(peers, channel, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    m_stats.messagesOut += peers.size();
    if (m_metrics) m_metrics->CountSent(bytes, peers.size());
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
    for (const auto& [key, value] : room.Properties()) (*info.mutable_properties())[key] = value;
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
    const ServerRoom* room = m_rooms.Named(std::string(name));
    if (!room) return std::nullopt;
    return Summarise(*room);
}

std::vector<RoomServer::RoomSummary> RoomServer::Rooms() const {
    std::vector<RoomSummary> out;
    for (auto& [id, room] : m_rooms.All()) out.push_back(Summarise(*room));
    return out;
}

void RoomServer::ForEachRoom(const std::function<void(const ServerRoom&)>& visit) const {
    for (auto& [id, room] : m_rooms.All()) visit(*room);
}

void RoomServer::SetMetrics(ServerMetrics* metrics) {
    m_metrics = metrics;
    m_batcher.SetMetrics(metrics);
}

void RoomServer::Drain() {
    if (Draining()) return;
    m_log.Info(fmt::format("draining: no new rooms; {} rooms with {} players play on", m_rooms.Count(),
                           m_rooms.ActivePlayers()));
    m_matchmaker.Drain();
}

}  // namespace Engine
