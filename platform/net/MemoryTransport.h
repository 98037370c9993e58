#pragma once
// An in-memory network: one server endpoint and any number of client endpoints exchanging
// datagrams through queues, without sockets. Nothing is lost or reordered; delivery happens
// when the receiving side polls, so tests step server and clients in turn (lockstep).

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Transport.h"

namespace Engine {

class MemoryNetwork;

class MemoryServerTransport final : public ServerTransport {
public:
    explicit MemoryServerTransport(std::shared_ptr<MemoryNetwork> network);
    ~MemoryServerTransport() override;

    bool Poll(TransportEvent& event, int timeoutMs) override;
    void Send(std::span<const PeerId> peers, Channel channel, std::span<const uint8_t> data) override;
    void Disconnect(PeerId peer, DisconnectCause cause) override;
    void Flush() override {}
    std::string PeerAddress(PeerId peer) const override;
    std::string PeerHost(PeerId peer) const override;

private:
    std::shared_ptr<MemoryNetwork> m_network;
    std::vector<uint8_t> m_current;
};

class MemoryClientTransport final : public ClientTransport {
public:
    explicit MemoryClientTransport(std::shared_ptr<MemoryNetwork> network);
    ~MemoryClientTransport() override;

    bool Connect() override;
    bool Poll(TransportEvent& event, int timeoutMs) override;
    void Send(Channel channel, std::span<const uint8_t> data) override;
    void Disconnect(DisconnectCause cause) override;
    void Flush() override {}

    // The server-side id of this client's link (valid once connected).
    PeerId Peer() const { return m_peer; }
    // The address the server sees this link come from ("" as before: one of its own).
    void SetHost(std::string host);
    bool IsLinked() const;

private:
    std::shared_ptr<MemoryNetwork> m_network;
    PeerId m_peer = 0;
    bool m_linked = false;
    std::vector<uint8_t> m_current;
};

// The shared medium. Create it first and hand it to both sides.
class MemoryNetwork {
public:
    static std::shared_ptr<MemoryNetwork> Create() { return std::shared_ptr<MemoryNetwork>(new MemoryNetwork()); }

    // Datagrams carried so far (both directions); tests use it to see traffic stopped.
    uint64_t DatagramCount() const { return m_datagrams; }

private:
    friend class MemoryServerTransport;
    friend class MemoryClientTransport;

    struct Datagram {
        TransportEvent::Type type = TransportEvent::Type::Receive;
        PeerId peer = 0;
        Channel channel = Channel::Reliable;
        std::vector<uint8_t> data;
        uint32_t reason = 0;
    };
    struct Link {
        bool open = false;
        std::string host;
        std::deque<Datagram> toClient;
    };

    MemoryNetwork() = default;

    bool m_serverListening = false;
    std::deque<Datagram> m_toServer;
    std::vector<Link> m_links;  // indexed by PeerId
    uint64_t m_datagrams = 0;
};

}  // namespace Engine
