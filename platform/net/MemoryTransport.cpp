#include "platform/net/MemoryTransport.h"

#include <fmt/format.h>

namespace Engine {

// ---- server side ----

MemoryServerTransport::MemoryServerTransport(std::shared_ptr<MemoryNetwork> network)
    : m_network(std::move(network)) {
    // Until this is set, Connect fails on the client side.
    m_network->m_serverListening = true;
}

MemoryServerTransport::~MemoryServerTransport() {
    m_network->m_serverListening = false;
    // Each open link gets its Disconnect behind the data already queued, so a client still reads
    // everything sent before the shutdown.
    for (auto& link : m_network->m_links) {
        if (!link.open) continue;
        link.open = false;
        MemoryNetwork::Datagram gone;
        gone.type = TransportEvent::Type::Disconnect;
        gone.reason = uint32_t(DisconnectCause::ServerShutdown);
        link.toClient.push_back(std::move(gone));
    }
    // With the links closed and m_serverListening false, nothing more is queued here, so a later
    // server on the same network starts with an empty queue.
    m_network->m_toServer.clear();
}

bool MemoryServerTransport::Poll(TransportEvent& event, int) {
    auto& queue = m_network->m_toServer;
    if (queue.empty()) return false;
    MemoryNetwork::Datagram datagram = std::move(queue.front());
    queue.pop_front();
    // The event only points into m_current, so its data is valid until the next Poll or until the
    // transport is destroyed. The timeout is ignored: an empty queue returns false at once.
    m_current = std::move(datagram.data);
    event = TransportEvent{};
    event.type = datagram.type;
    event.peer = datagram.peer;
    event.channel = datagram.channel;
    event.data = m_current.data();
    event.size = m_current.size();
    event.reason = datagram.reason;
    return true;
}

void MemoryServerTransport::Send(std::span<const PeerId> peers, Channel channel, std::span<const uint8_t> data) {
    for (PeerId peer : peers) {
        // Unknown and closed peers are skipped without an error, and the rest of the list is still
        // served.
        if (peer >= m_network->m_links.size() || !m_network->m_links[peer].open) continue;
        MemoryNetwork::Datagram datagram;
        datagram.channel = channel;
        datagram.data.assign(data.begin(), data.end());
        m_network->m_links[peer].toClient.push_back(std::move(datagram));
        // Counts data once per receiving peer: one Send to three open peers adds 3. Connect and
        // Disconnect events are not counted.
        ++m_network->m_datagrams;
    }
}

void MemoryServerTransport::Disconnect(PeerId peer, DisconnectCause cause) {
    if (peer >= m_network->m_links.size() || !m_network->m_links[peer].open) return;
    auto& link = m_network->m_links[peer];
    link.open = false;
    MemoryNetwork::Datagram told;
    told.type = TransportEvent::Type::Disconnect;
    told.reason = uint32_t(cause);
    link.toClient.push_back(std::move(told));
    // The server also hears of its own disconnect through Poll, so peers are cleaned up in one
    // place whichever side ended the link.
    MemoryNetwork::Datagram done;
    done.type = TransportEvent::Type::Disconnect;
    done.peer = peer;
    done.reason = uint32_t(cause);
    m_network->m_toServer.push_back(std::move(done));
}

std::string MemoryServerTransport::PeerAddress(PeerId peer) const {
    if (peer < m_network->m_links.size() && !m_network->m_links[peer].host.empty())
        return fmt::format("{}:{}", m_network->m_links[peer].host, peer);
    return fmt::format("memory:{}", peer);
}

std::string MemoryServerTransport::PeerHost(PeerId peer) const {
    if (peer < m_network->m_links.size() && !m_network->m_links[peer].host.empty()) return m_network->m_links[peer].host;
    return PeerAddress(peer);
}

// ---- client side ----

void MemoryClientTransport::SetHost(std::string host) { m_network->m_links[m_peer].host = std::move(host); }

MemoryClientTransport::MemoryClientTransport(std::shared_ptr<MemoryNetwork> network)
    : m_network(std::move(network)) {
    // Reserve the link now so the peer id is known and stable for the test's whole life.
    m_peer = PeerId(m_network->m_links.size());
    m_network->m_links.emplace_back();
}

MemoryClientTransport::~MemoryClientTransport() {
    if (IsLinked()) Disconnect(DisconnectCause::ClientDisconnect);
}

// Needs both flags: open falls as soon as either side disconnects, m_linked only when the client
// polls the Disconnect event. Send therefore stops before the client has read that event.
bool MemoryClientTransport::IsLinked() const { return m_linked && m_network->m_links[m_peer].open; }

bool MemoryClientTransport::Connect() {
    auto& link = m_network->m_links[m_peer];
    // Connecting an open link again succeeds without queueing a second Connect event.
    if (link.open) return true;
    if (!m_network->m_serverListening) {
        MemoryNetwork::Datagram failed;
        failed.type = TransportEvent::Type::Disconnect;
        // The failure is reported twice, by the return value and as an event for callers that only
        // watch Poll.
        failed.reason = uint32_t(DisconnectCause::ConnectFailed);
        link.toClient.push_back(std::move(failed));
        return false;
    }
    link.open = true;
    m_linked = true;
    // Both sides get a Connect event. The server's is queued before any data this client can send,
    // so the server sees the peer arrive first.
    MemoryNetwork::Datagram toServer;
    toServer.type = TransportEvent::Type::Connect;
    toServer.peer = m_peer;
    m_network->m_toServer.push_back(std::move(toServer));
    MemoryNetwork::Datagram toClient;
    toClient.type = TransportEvent::Type::Connect;
    link.toClient.push_back(std::move(toClient));
    return true;
}

bool MemoryClientTransport::Poll(TransportEvent& event, int) {
    auto& queue = m_network->m_links[m_peer].toClient;
    if (queue.empty()) return false;
    MemoryNetwork::Datagram datagram = std::move(queue.front());
    queue.pop_front();
    if (datagram.type == TransportEvent::Type::Disconnect) m_linked = false;
    // As on the server side, the bytes belong to m_current and last until the next Poll.
    m_current = std::move(datagram.data);
    event = TransportEvent{};
    event.type = datagram.type;
    event.channel = datagram.channel;
    event.data = m_current.data();
    event.size = m_current.size();
    event.reason = datagram.reason;
    return true;
}

void MemoryClientTransport::Send(Channel channel, std::span<const uint8_t> data) {
    if (!IsLinked()) return;
    MemoryNetwork::Datagram datagram;
    datagram.peer = m_peer;
    datagram.channel = channel;
    datagram.data.assign(data.begin(), data.end());
    m_network->m_toServer.push_back(std::move(datagram));
    ++m_network->m_datagrams;
}

void MemoryClientTransport::Disconnect(DisconnectCause cause) {
    auto& link = m_network->m_links[m_peer];
    if (!link.open) return;
    link.open = false;
    MemoryNetwork::Datagram toServer;
    toServer.type = TransportEvent::Type::Disconnect;
    toServer.peer = m_peer;
    toServer.reason = uint32_t(cause);
    if (m_network->m_serverListening) m_network->m_toServer.push_back(std::move(toServer));
    MemoryNetwork::Datagram done;
    done.type = TransportEvent::Type::Disconnect;
    // The cause goes to the server only; the client's own event says ClientDisconnect whatever was
    // passed in.
    done.reason = uint32_t(DisconnectCause::ClientDisconnect);
    link.toClient.push_back(std::move(done));
}

}  // namespace Engine
