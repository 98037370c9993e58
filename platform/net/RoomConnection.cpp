#include "platform/net/internal/RoomConnection.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/net/internal/ProtobufLog.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace pb = knockoff::net;

namespace {
constexpr double FIRST_PINGS_INTERVAL = 0.2;  // until a few samples are in
constexpr double PING_INTERVAL = 2.0;
constexpr size_t FIRST_PINGS = 4;

// What a refused message was, for its log line.
std::string Describe(const pb::ClientMessage& message) {
    using Body = pb::ClientMessage;
    switch (message.body_case()) {
        case Body::kState: return "state update";
        case Body::kRpc: return fmt::format("remote call '{}'", message.rpc().method());
        case Body::kEvent: return fmt::format("event {}", message.event().code());
        case Body::kCreateObject: return fmt::format("creation of '{}'", message.create_object().template_name());
        case Body::kLoadScene: return fmt::format("scene load of '{}'", message.load_scene().scene());
        case Body::kCreateRoom: return "room creation";
        case Body::kHello: return "hello";
        default: return "message";
    }
}
}  // namespace

RoomConnection::RoomConnection(std::unique_ptr<ClientTransport> transport, Logger& log, NetClock clock)
    : m_transport(std::move(transport)), m_log(log), m_clock(clock ? std::move(clock) : MonotonicClock()) {
    RouteProtobufLog();
}

RoomConnection::~RoomConnection() = default;

// Returns true at once when an attempt or a session is already under way. A start that fails
// outright only sets m_connectFailed, so the disconnected handler runs from the next Service and
// not from inside this call.
bool RoomConnection::Connect() {
    if (m_state != State::Disconnected) return true;
    m_sync.Reset();
    m_limits = MessageLimits{};
    if (!m_transport->Connect()) {
        m_connectFailed = true;
        return false;
    }
    m_state = State::Connecting;
    return true;
}

// Leaves m_state alone: it changes when a Disconnect event comes through Service, so Service must
// still be called after this.
void RoomConnection::Disconnect() {
    if (m_state == State::Disconnected) return;
    m_transport->Disconnect(DisconnectCause::ClientDisconnect);
    m_transport->Flush();
}

int RoomConnection::Service(int timeoutMs) {
    if (m_connectFailed) {
        // Cleared before the callback: a handler that calls Connect again and fails sets it anew
        // for the next Service.
        m_connectFailed = false;
        if (m_handlers.disconnected) m_handlers.disconnected(DisconnectCause::ConnectFailed);
    }
    int handled = 0;
    TransportEvent event;
    bool got = m_transport->Poll(event, timeoutMs);
    while (got) {
        ++handled;
        switch (event.type) {
            case TransportEvent::Type::Connect: {
                // Must precede Send, which refuses in Connecting; in the other order Hello would
                // not leave and the server would drop whatever followed it.
                m_state = State::Handshaking;
                m_out.Clear();
                auto* hello = m_out.mutable_hello();
                hello->set_protocol_version(PROTOCOL_VERSION);
                hello->set_client_name(m_name);
                Send(m_out);
                break;
            }
            case TransportEvent::Type::Disconnect: OnTransportDisconnect(DisconnectCause(event.reason)); break;
            case TransportEvent::Type::Receive: OnDatagram(event.channel, event.data, event.size); break;
            case TransportEvent::Type::Oversized:  // only servers drop what peers send
            case TransportEvent::Type::None: break;
        }
        got = m_transport->Poll(event, 0);
    }
    if (m_state == State::Connected) {
        // With the last ping at 10.0, the next is due at 10.2 while there are fewer than four
        // samples, and at 12.0 from then on.
        double interval = m_sync.SampleCount() < FIRST_PINGS ? FIRST_PINGS_INTERVAL : PING_INTERVAL;
        if (LocalTime() - m_lastPing >= interval) Ping();
    }
    m_transport->Flush();
    return handled;
}

// Reports the end of a session once, as a repeated event finds the state already Disconnected. The
// state is set before the handler runs, so the handler may call Connect straight away.
void RoomConnection::OnTransportDisconnect(DisconnectCause cause) {
    if (m_state == State::Disconnected) return;
    m_state = State::Disconnected;
    if (m_handlers.disconnected) m_handlers.disconnected(cause);
}

// Parses into the reused m_in. Handlers get a reference to it or to m_single, which later messages
// overwrite, so they must copy what they want to keep.
void RoomConnection::OnDatagram(Channel channel, const uint8_t* data, size_t size) {
    if (!m_in.ParseFromArray(data, int(size)) || m_in.body_case() == pb::ServerMessage::BODY_NOT_SET) {
        m_log.Warning(fmt::format("room connection: dropped {} bytes from the server that are no message", size));
        return;
    }
    switch (m_in.body_case()) {
        case pb::ServerMessage::kWelcome:
            // A Welcome in any other state is ignored, so a repeated one neither seeds the clock
            // again nor runs the connected handler twice.
            if (m_state != State::Handshaking) return;
            m_state = State::Connected;
            m_sync.Seed(m_in.welcome().server_time(), LocalTime());
            if (m_in.welcome().max_reliable_bytes() > 0) m_limits.reliableBytes = m_in.welcome().max_reliable_bytes();
            if (m_in.welcome().max_unreliable_bytes() > 0) m_limits.unreliableBytes = m_in.welcome().max_unreliable_bytes();
            m_limits = m_limits.Clamped();
            Ping();
            if (m_handlers.connected) m_handlers.connected();
            return;
        case pb::ServerMessage::kPong:
            m_sync.AddSample(m_in.pong().client_time(), m_in.pong().server_time(), LocalTime());
            return;
        case pb::ServerMessage::kStateBatch:
            // Handed on one by one, as if each had come alone.
            for (auto& state : *m_in.mutable_state_batch()->mutable_states()) {
                m_single.Clear();
                m_single.mutable_state()->Swap(&state);
                if (m_handlers.message) m_handlers.message(m_single, channel);
            }
            return;
        default:
            if (m_handlers.message) m_handlers.message(m_in, channel);
            return;
    }
}

// ---- operations ----

bool RoomConnection::Send(const pb::ClientMessage& message, Channel channel) {
    // Handshaking is let through because Hello itself is sent this way. A true result means the
    // bytes went to the transport, not that they arrived.
    if (m_state == State::Disconnected || m_state == State::Connecting) return false;
    m_bytes.clear();
    if (!message.SerializeToString(&m_bytes)) return false;
    size_t limit = m_limits.For(channel);
    if (m_bytes.size() > limit) {
        m_log.Error(fmt::format("room connection: {} of {} bytes not sent: over the server's limit of {} bytes", Describe(message),
                                m_bytes.size(), limit));
        return false;
    }
    m_transport->Send(channel, std::span(reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size()));
    return true;
}

void RoomConnection::SendRaw(Channel channel, std::span<const uint8_t> bytes) { m_transport->Send(channel, bytes); }

// m_lastPing advances even if Send refuses, so Service tries again an interval later and not on
// every call.
bool RoomConnection::Ping() {
    m_lastPing = LocalTime();
    m_out.Clear();
    m_out.mutable_ping()->set_client_time(m_lastPing);
    return Send(m_out);
}

// True only says that the request left; the server's answer, a seat or a refusal, arrives later
// through the message handler.
bool RoomConnection::JoinRandomRoom(uint32_t capacity) {
    m_out.Clear();
    m_out.mutable_join_random()->set_capacity(capacity);
    return Send(m_out);
}

bool RoomConnection::JoinRoom(const std::string& name, const std::string& ticket) {
    m_out.Clear();
    m_out.mutable_join_room()->set_name(name);
    if (!ticket.empty()) m_out.mutable_join_room()->set_ticket(ticket);
    return Send(m_out);
}

bool RoomConnection::CreateRoom(const std::string& name, uint32_t capacity, bool open, bool visible,
                                const std::map<std::string, std::string>& properties) {
    m_out.Clear();
    auto* create = m_out.mutable_create_room();
    create->set_name(name);
    create->set_capacity(capacity);
    create->set_closed(!open);
    create->set_hidden(!visible);
    for (const auto& [key, value] : properties) (*create->mutable_properties())[key] = value;
    return Send(m_out);
}

bool RoomConnection::LeaveRoom() {
    m_out.Clear();
    // Touching the empty submessage selects it as the body; without this the server would find no
    // message in the bytes.
    m_out.mutable_leave_room();
    return Send(m_out);
}

bool RoomConnection::RejoinRoom(const std::string& name, uint64_t token, uint32_t actor) {
    m_out.Clear();
    auto* rejoin = m_out.mutable_rejoin_room();
    rejoin->set_name(name);
    rejoin->set_token(token);
    rejoin->set_actor(actor);
    return Send(m_out);
}

// An empty optional leaves its field absent, and the server changes only the flags present: open =
// false alone closes the room and keeps its visibility.
bool RoomConnection::SetRoomFlags(std::optional<bool> open, std::optional<bool> visible) {
    m_out.Clear();
    auto* flags = m_out.mutable_set_room_flags();
    if (open) flags->set_open(*open);
    if (visible) flags->set_visible(*visible);
    return Send(m_out);
}

bool RoomConnection::RaiseEvent(uint32_t code, const pb::Value* content, bool toAll, bool reliable) {
    m_out.Clear();
    auto* event = m_out.mutable_event();
    event->set_code(code);
    event->set_receivers(toAll ? pb::RECEIVERS_ALL : pb::RECEIVERS_OTHERS);
    if (content) *event->mutable_content() = *content;
    return Send(m_out, reliable ? Channel::Reliable : Channel::Unreliable);
}

bool RoomConnection::RemoteCall(uint32_t viewId, const std::string& method, pb::RpcTarget target,
                               std::span<const pb::Value> args) {
    m_out.Clear();
    auto* call = m_out.mutable_rpc();
    call->set_view_id(viewId);
    call->set_method(method);
    call->set_target(target);
    for (auto& arg : args) *call->add_args() = arg;
    return Send(m_out);
}

bool RoomConnection::CreateObject(const pb::CreateObject& request) {
    m_out.Clear();
    *m_out.mutable_create_object() = request;
    return Send(m_out);
}

bool RoomConnection::DestroyObject(uint32_t viewId) {
    m_out.Clear();
    m_out.mutable_destroy_object()->set_view_id(viewId);
    return Send(m_out);
}

bool RoomConnection::SendState(const std::string& records) {
    m_out.Clear();
    auto* state = m_out.mutable_state();
    double now = ServerTime();
    // The field is unsigned, so a clock at or below zero is sent as 0. Otherwise 12.3456 s becomes
    // 12346 ms.
    state->set_sent_time_ms(now > 0 ? uint64_t(std::llround(now * 1000.0)) : 0);
    state->set_records(records);
    return Send(m_out, Channel::Unreliable);
}

bool RoomConnection::LoadScene(const std::string& scene) {
    m_out.Clear();
    m_out.mutable_load_scene()->set_scene(scene);
    return Send(m_out);
}

}  // namespace Engine
