#pragma once
// Datagram transports under the room protocol: ENet over UDP for real use, and an in-memory
// network so tests can run several clients and a server in one process in lockstep.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/net/Protocol.h"

namespace Engine {

struct TransportEvent {
    // Oversized: the peer sent a message over the transport's limit for that channel, which
    // was dropped unread (size says how large it was).
    enum class Type { None, Connect, Disconnect, Receive, Oversized };
    Type type = Type::None;
    PeerId peer = 0;  // server side: which peer; client side: always 0
    Channel channel = Channel::Reliable;
    const uint8_t* data = nullptr;  // Receive: valid until the next Poll
    size_t size = 0;  // Receive, Oversized
    uint32_t reason = 0;  // Disconnect: the DisconnectCause the other side gave
};

class ServerTransport {
public:
    virtual ~ServerTransport() = default;
    // Next event; waits up to timeoutMs for one when none is pending. False when none came.
    virtual bool Poll(TransportEvent& event, int timeoutMs) = 0;
    // One datagram to many peers (the payload is copied once).
    virtual void Send(std::span<const PeerId> peers, Channel channel, std::span<const uint8_t> data) = 0;
    // Ends a peer's connection, telling it why. A Disconnect event for it follows.
    virtual void Disconnect(PeerId peer, DisconnectCause cause) = 0;
    // Pushes queued datagrams out now.
    virtual void Flush() = 0;
    virtual std::string PeerAddress(PeerId peer) const = 0;
    // The peer's address without its port: what limits per address count by.
    virtual std::string PeerHost(PeerId peer) const { return PeerAddress(peer); }
    // Seconds spent waiting for datagrams so far (what a loop's idle time is made of).
    virtual double WaitedSeconds() const { return 0; }
};

class ClientTransport {
public:
    virtual ~ClientTransport() = default;
    // Starts connecting; a Connect (or Disconnect with ConnectFailed) event follows.
    virtual bool Connect() = 0;
    virtual bool Poll(TransportEvent& event, int timeoutMs) = 0;
    virtual void Send(Channel channel, std::span<const uint8_t> data) = 0;
    virtual void Disconnect(DisconnectCause cause) = 0;
    virtual void Flush() = 0;
};

}  // namespace Engine
