#include "platform/net/EnetTransport.h"

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

#include <enet/enet.h>
#include <fmt/format.h>

namespace Engine {

namespace {
// The server transport whose host is inside enet_host_service on this thread: ENet's datagram
// hook carries no context of its own.
thread_local EnetServerTransport* t_servicing = nullptr;

struct ServicingScope {
    explicit ServicingScope(EnetServerTransport* transport) : previous(t_servicing) { t_servicing = transport; }
    ~ServicingScope() { t_servicing = previous; }
    EnetServerTransport* previous;
};

SourceAddress SourceOf(const ENetAddress& address) { return SourceAddress{address.host, address.port}; }

template <class T>
T ReadAt(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

constexpr double HALF_OPEN_SWEEP_INTERVAL = 0.05;

// The kernel caps SO_RCVBUF at net.core.rmem_max (often a few MB), silently. A server may be
// allowed past it (SO_RCVBUFFORCE, with CAP_NET_ADMIN); otherwise it keeps what it got. The
// kernel's figure is twice the request (its bookkeeping), so it is compared with twice.
int SizeReceiveBuffer(int socket, int bytes) {
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int got = 0;
    socklen_t size = sizeof got;
    ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &got, &size);
    if (got / 2 < bytes && ::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0)
        ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &got, &size);
    return got / 2;
}

// ENet holds no global state on Unix; these calls stay for portability.
void InitEnet() { enet_initialize(); }

enet_uint32 PacketFlags(Channel channel) {
    return channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
}

Channel ChannelOf(enet_uint8 id) { return id == 0 ? Channel::Reliable : Channel::Unreliable; }

// A received packet as a transport event; the packet stays owned by the caller until released.
void FillReceive(const ENetEvent& e, TransportEvent& event) {
    event.type = TransportEvent::Type::Receive;
    event.channel = ChannelOf(e.channelID);
    event.data = e.packet->data;
    event.size = e.packet->dataLength;
}

// Datagram drops by ENet's throttle would hide themselves from every counter of ours; state
// streams are small and paced, so the throttle is kept at full rate. ENet's keep-alive pings
// go once a second instead of twice: with thousands of peers they are a fair share of all
// datagrams, and the protocol's own pings keep the link busy anyway.
void ConfigurePeer(ENetPeer* peer) {
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
    enet_peer_ping_interval(peer, 1000);
}
}  // namespace

bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    unsigned value = 0;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value == 0 || value > 65535) return false;
    host = text.substr(0, colon);
    port = uint16_t(value);
    return true;
}

// ---- server ----

EnetServerTransport::~EnetServerTransport() {
    ReleaseCurrent();
    if (m_host) {
        for (size_t i = 0; i < m_host->peerCount; ++i) {
            ENetPeer* peer = &m_host->peers[i];
            if (peer->state == ENET_PEER_STATE_CONNECTED)
                enet_peer_disconnect_now(peer, uint32_t(DisconnectCause::ServerShutdown));
        }
        enet_host_flush(m_host);
        enet_host_destroy(m_host);
    }
    enet_deinitialize();
}

bool EnetServerTransport::Open(const EnetServerOptions& options) {
    InitEnet();
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, options.bindAddress.c_str()) != 0 &&
        enet_address_set_host(&address, options.bindAddress.c_str()) != 0) {
        m_error = fmt::format("cannot resolve bind address '{}'", options.bindAddress);
        return false;
    }
    address.port = options.port;
    m_host = enet_host_create(&address, options.maxPeers, CHANNEL_COUNT, 0, 0);
    if (!m_host) {
        m_error = fmt::format("cannot bind {}:{}", options.bindAddress, options.port);
        return false;
    }
    m_limits = options.messageLimits.Clamped();
    m_guard = HalfOpenGuard(options.halfOpen, m_log);
    // Peers' messages are held to m_limits by the intercept, which sees them before ENet does;
    // ENet's own ceiling only has to let the server's relays (a message plus its stamps) out.
    m_host->maximumPacketSize = MAX_SERVER_MESSAGE_BYTES;
    m_host->maximumWaitingData = 4 * m_limits.reliableBytes;
    m_host->intercept = &EnetServerTransport::Intercept;
    m_receiveBuffer = SizeReceiveBuffer(m_host->socket, options.receiveBufferBytes);
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
    ENetAddress bound{};
    if (enet_socket_get_address(m_host->socket, &bound) == 0) m_port = bound.port;
    else m_port = options.port;
    return true;
}

void EnetServerTransport::ReleaseCurrent() {
    if (m_current) enet_packet_destroy(m_current);
    m_current = nullptr;
}

bool EnetServerTransport::Translate(const void* raw, TransportEvent& event) {
    const ENetEvent& e = *static_cast<const ENetEvent*>(raw);
    event = TransportEvent{};
    event.peer = PeerId(e.peer - m_host->peers);
    switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            event.type = TransportEvent::Type::Connect;
            ConfigurePeer(e.peer);
            m_guard.Completed(SourceOf(e.peer->address), size_t(event.peer));
            if (event.peer < m_flagged.size()) m_flagged[event.peer] = false;
            return true;
        case ENET_EVENT_TYPE_DISCONNECT:
            event.type = TransportEvent::Type::Disconnect;
            event.reason = e.data;
            if (event.peer < m_flagged.size()) m_flagged[event.peer] = false;
            return true;
        case ENET_EVENT_TYPE_RECEIVE:
            m_current = e.packet;
            FillReceive(e, event);
            return true;
        default: return false;
    }
}

bool EnetServerTransport::Poll(TransportEvent& event, int timeoutMs) {
    ReleaseCurrent();
    if (!m_host) return false;
    SweepHalfOpen();
    if (TakePending(event)) return true;
    ENetEvent e;
    if (enet_host_check_events(m_host, &e) > 0) return Translate(&e, event);
    if (Service(&e) > 0) return Translate(&e, event);
    if (TakePending(event)) return true;
    if (timeoutMs <= 0) return false;
    // The wait happens here rather than inside ENet, so it can be timed: it is the loop's idle time.
    auto start = std::chrono::steady_clock::now();
    pollfd waiting{m_host->socket, POLLIN, 0};
    ::poll(&waiting, 1, timeoutMs);
    m_waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (Service(&e) > 0) return Translate(&e, event);
    return TakePending(event);
}

int EnetServerTransport::Service(void* enetEvent) {
    ServicingScope scope(this);
    return enet_host_service(m_host, static_cast<ENetEvent*>(enetEvent), 0);
}

bool EnetServerTransport::TakePending(TransportEvent& event) {
    if (m_pending.empty()) return false;
    event = m_pending.front();
    m_pending.pop_front();
    return true;
}

double EnetServerTransport::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

int EnetServerTransport::Intercept(ENetHost* host, ENetEvent*) {
    EnetServerTransport* self = t_servicing;
    if (!self || self->m_host != host) return 0;
    return self->OnDatagram();
}

// Reads the datagram as ENet will (protocol.c's enet_protocol_handle_incoming_commands), only
// far enough to find a connection request or a message's size.
int EnetServerTransport::OnDatagram() {
    const uint8_t* data = m_host->receivedData;
    size_t length = m_host->receivedDataLength;
    if (length < offsetof(ENetProtocolHeader, sentTime)) return 0;
    uint16_t rawPeerId = ENET_NET_TO_HOST_16(ReadAt<enet_uint16>(data));
    uint16_t flags = rawPeerId & ENET_PROTOCOL_HEADER_FLAG_MASK;
    uint8_t sessionId = uint8_t((rawPeerId & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
    uint16_t peerId = rawPeerId & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return 0;  // ENet drops it: this host decompresses nothing
    size_t at = flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? sizeof(ENetProtocolHeader)
                                                            : offsetof(ENetProtocolHeader, sentTime);
    const ENetAddress& from = m_host->receivedAddress;

    if (peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        // No peer yet: only a connection request, as the first command, can do anything.
        if (at + sizeof(ENetProtocolCommandHeader) > length) return 0;
        uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (command != ENET_PROTOCOL_COMMAND_CONNECT) return 0;
        bool admitted = m_guard.Admit(SourceOf(from), Now());
        EvictHalfOpen();
        return admitted ? 0 : 1;
    }
    if (peerId >= m_host->peerCount) return 0;
    ENetPeer* peer = &m_host->peers[peerId];
    if ((peer->state != ENET_PEER_STATE_CONNECTED && peer->state != ENET_PEER_STATE_DISCONNECT_LATER) ||
        peer->address.host != from.host || peer->address.port != from.port ||
        (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && sessionId != peer->incomingSessionID))
        return 0;  // not a connected peer's datagram: ENet ignores it
    if (peerId < m_flagged.size() && m_flagged[peerId]) return 1;  // already on its way out

    while (at + sizeof(ENetProtocolCommandHeader) <= length) {
        const uint8_t* command = data + at;
        uint8_t number = command[0] & ENET_PROTOCOL_COMMAND_MASK;
        if (number >= ENET_PROTOCOL_COMMAND_COUNT) break;
        size_t size = enet_protocol_command_size(number);
        if (size == 0 || at + size > length) break;
        at += size;
        Channel channel = ChannelOf(command[1]);
        size_t payload = 0;
        size_t message = 0;
        switch (number) {
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                payload = message = ENET_NET_TO_HOST_16(ReadAt<enet_uint16>(command + offsetof(ENetProtocolSendReliable, dataLength)));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                payload = message = ENET_NET_TO_HOST_16(ReadAt<enet_uint16>(command + offsetof(ENetProtocolSendUnreliable, dataLength)));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                payload = message = ENET_NET_TO_HOST_16(ReadAt<enet_uint16>(command + offsetof(ENetProtocolSendUnsequenced, dataLength)));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                payload = ENET_NET_TO_HOST_16(ReadAt<enet_uint16>(command + offsetof(ENetProtocolSendFragment, dataLength)));
                message = ENET_NET_TO_HOST_32(ReadAt<enet_uint32>(command + offsetof(ENetProtocolSendFragment, totalLength)));
                break;
            default: break;
        }
        if (message > m_limits.For(channel)) {
            FlagOversized(PeerId(peerId), channel, message);
            return 1;
        }
        at += payload;
    }
    return 0;
}

void EnetServerTransport::FlagOversized(PeerId peer, Channel channel, size_t size) {
    if (peer >= m_flagged.size()) m_flagged.resize(m_host->peerCount, false);
    m_flagged[peer] = true;
    TransportEvent event;
    event.type = TransportEvent::Type::Oversized;
    event.peer = peer;
    event.channel = channel;
    event.size = size;
    m_pending.push_back(event);
}

void EnetServerTransport::SweepHalfOpen() {
    double now = Now();
    if (now - m_lastSweep < HALF_OPEN_SWEEP_INTERVAL) return;
    m_lastSweep = now;
    m_guard.Tick(now);
    if (!m_guard.NeedsSweep()) return;
    m_guard.BeginSweep(now);
    for (size_t i = 0; i < m_host->peerCount; ++i) {
        ENetPeer* peer = &m_host->peers[i];
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) continue;
        // Never connected as far as the server's code knows, so it goes without an event.
        if (m_guard.Expired(i, SourceOf(peer->address))) enet_peer_reset(peer);
    }
    m_guard.EndSweep();
}

void EnetServerTransport::EvictHalfOpen() {
    for (const HalfOpenGuard::Eviction& eviction : m_guard.TakeEvicted()) {
        if (eviction.slot >= m_host->peerCount) continue;
        ENetPeer* peer = &m_host->peers[eviction.slot];
        // Completed or reused since the sweep: not the attempt the guard meant.
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || SourceOf(peer->address).Key() != eviction.source.Key())
            continue;
        enet_peer_reset(peer);
    }
}

void EnetServerTransport::Send(std::span<const PeerId> peers, Channel channel, std::span<const uint8_t> data) {
    if (!m_host || peers.empty()) return;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), PacketFlags(channel));
    if (!packet) return;
    for (PeerId id : peers) {
        if (id >= m_host->peerCount) continue;
        ENetPeer* peer = &m_host->peers[id];
        if (peer->state != ENET_PEER_STATE_CONNECTED) continue;
        enet_peer_send(peer, enet_uint8(channel), packet);
    }
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
}

void EnetServerTransport::Disconnect(PeerId id, DisconnectCause cause) {
    if (!m_host || id >= m_host->peerCount) return;
    ENetPeer* peer = &m_host->peers[id];
    if (cause == DisconnectCause::TooManyConnections && peer->state == ENET_PEER_STATE_CONNECTED) {
        // Turned away: its slot is free now, not once the other side has acknowledged (it may
        // never). ENet reports no event for that, so the transport does.
        enet_peer_disconnect_now(peer, uint32_t(cause));
        if (id < m_flagged.size()) m_flagged[id] = false;
        TransportEvent gone;
        gone.type = TransportEvent::Type::Disconnect;
        gone.peer = id;
        gone.reason = uint32_t(cause);
        m_pending.push_back(gone);
        return;
    }
    enet_peer_disconnect(peer, uint32_t(cause));
}

void EnetServerTransport::Flush() {
    if (m_host) enet_host_flush(m_host);
}

std::string EnetServerTransport::PeerAddress(PeerId id) const {
    if (!m_host || id >= m_host->peerCount) return "?";
    const ENetAddress& address = m_host->peers[id].address;
    char ip[64] = "?";
    enet_address_get_host_ip(&address, ip, sizeof ip);
    return fmt::format("{}:{}", ip, address.port);
}

std::string EnetServerTransport::PeerHost(PeerId id) const {
    if (!m_host || id >= m_host->peerCount) return "?";
    char ip[64] = "?";
    enet_address_get_host_ip(&m_host->peers[id].address, ip, sizeof ip);
    return ip;
}

uint64_t EnetServerTransport::SentBytes() const { return m_host ? m_host->totalSentData : 0; }
uint64_t EnetServerTransport::SentDatagrams() const { return m_host ? m_host->totalSentPackets : 0; }

// ---- client ----

EnetClientTransport::EnetClientTransport(std::string host, uint16_t port, uint32_t connectTimeoutMs)
    : m_hostName(std::move(host)), m_port(port), m_connectTimeoutMs(connectTimeoutMs) {
    InitEnet();
}

EnetClientTransport::~EnetClientTransport() {
    ReleaseCurrent();
    if (m_host) {
        if (m_peer && m_peer->state != ENET_PEER_STATE_DISCONNECTED)
            enet_peer_disconnect_now(m_peer, uint32_t(DisconnectCause::ClientDisconnect));
        enet_host_destroy(m_host);
    }
    enet_deinitialize();
}

bool EnetClientTransport::Connect() {
    if (!m_host) {
        m_host = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
        if (!m_host) {
            m_error = "cannot create a client socket";
            return false;
        }
        // What this client sends is held to the server's limits before it gets here; what it
        // takes from the server may be a little larger (relays carry their stamps).
        m_host->maximumPacketSize = MAX_SERVER_MESSAGE_BYTES;
        enet_socket_set_option(m_host->socket, ENET_SOCKOPT_RCVBUF, 1024 * 1024);
    }
    ENetAddress address{};
    if (enet_address_set_host(&address, m_hostName.c_str()) != 0) {
        m_error = fmt::format("cannot resolve '{}'", m_hostName);
        return false;
    }
    address.port = m_port;
    m_connected = false;
    m_disconnecting = false;
    m_peer = enet_host_connect(m_host, &address, CHANNEL_COUNT, 0);
    if (!m_peer) {
        m_error = "no free connection slot";
        return false;
    }
    // ENet's own limits would keep retrying an address where nothing answers for half a
    // minute; an attempt gets a few seconds, a connection ENet's usual limits once it stands.
    enet_peer_timeout(m_peer, 0, m_connectTimeoutMs, m_connectTimeoutMs);
    return true;
}

void EnetClientTransport::ReleaseCurrent() {
    if (m_current) enet_packet_destroy(m_current);
    m_current = nullptr;
}

bool EnetClientTransport::Poll(TransportEvent& event, int timeoutMs) {
    ReleaseCurrent();
    if (m_localDisconnectPending) {
        m_localDisconnectPending = false;
        event = TransportEvent{};
        event.type = TransportEvent::Type::Disconnect;
        event.reason = uint32_t(DisconnectCause::ClientDisconnect);
        return true;
    }
    if (!m_host) return false;
    ENetEvent e;
    int got = enet_host_check_events(m_host, &e);
    if (got <= 0) got = enet_host_service(m_host, &e, enet_uint32(timeoutMs < 0 ? 0 : timeoutMs));
    if (got <= 0) return false;
    event = TransportEvent{};
    switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            m_connected = true;
            enet_peer_timeout(e.peer, 0, 0, 0);  // ENet's defaults
            ConfigurePeer(e.peer);
            event.type = TransportEvent::Type::Connect;
            return true;
        case ENET_EVENT_TYPE_DISCONNECT: {
            event.type = TransportEvent::Type::Disconnect;
            DisconnectCause cause = DisconnectCause(e.data);
            if (m_disconnecting) cause = DisconnectCause::ClientDisconnect;
            else if (!m_connected) cause = DisconnectCause::ConnectFailed;
            else if (e.data == 0) cause = DisconnectCause::Timeout;
            event.reason = uint32_t(cause);
            m_connected = false;
            m_peer = nullptr;
            return true;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            m_current = e.packet;
            FillReceive(e, event);
            return true;
        default: return false;
    }
}

void EnetClientTransport::Send(Channel channel, std::span<const uint8_t> data) {
    if (!m_peer || !m_connected) return;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(), PacketFlags(channel));
    if (!packet) return;
    if (enet_peer_send(m_peer, enet_uint8(channel), packet) != 0) enet_packet_destroy(packet);
}

void EnetClientTransport::Disconnect(DisconnectCause cause) {
    if (!m_peer) return;
    if (!m_connected) {
        // ENet drops a half-open attempt without an event; report it like a finished disconnect.
        enet_peer_reset(m_peer);
        m_peer = nullptr;
        m_localDisconnectPending = true;
        return;
    }
    m_disconnecting = true;
    enet_peer_disconnect(m_peer, uint32_t(cause));
}

void EnetClientTransport::Flush() {
    if (m_host) enet_host_flush(m_host);
}

uint64_t EnetClientTransport::SentBytes() const { return m_host ? m_host->totalSentData : 0; }
uint64_t EnetClientTransport::ReceivedBytes() const { return m_host ? m_host->totalReceivedData : 0; }

}  // namespace Engine
