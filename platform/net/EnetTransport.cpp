#include "platform/net/EnetTransport.h"

#include <charconv>
#include <chrono>

#include <poll.h>

#include <enet/enet.h>
#include <fmt/format.h>

namespace Engine {

namespace {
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
    m_host->maximumPacketSize = MAX_RELIABLE_MESSAGE_BYTES;
    m_host->maximumWaitingData = 4 * MAX_RELIABLE_MESSAGE_BYTES;
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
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
            return true;
        case ENET_EVENT_TYPE_DISCONNECT:
            event.type = TransportEvent::Type::Disconnect;
            event.reason = e.data;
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
    ENetEvent e;
    if (enet_host_check_events(m_host, &e) > 0) return Translate(&e, event);
    if (enet_host_service(m_host, &e, 0) > 0) return Translate(&e, event);
    if (timeoutMs <= 0) return false;
    // The wait happens here rather than inside ENet, so it can be timed: it is the loop's idle time.
    auto start = std::chrono::steady_clock::now();
    pollfd waiting{m_host->socket, POLLIN, 0};
    ::poll(&waiting, 1, timeoutMs);
    m_waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (enet_host_service(m_host, &e, 0) > 0) return Translate(&e, event);
    return false;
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
    enet_peer_disconnect(&m_host->peers[id], uint32_t(cause));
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
        m_host->maximumPacketSize = MAX_RELIABLE_MESSAGE_BYTES;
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
