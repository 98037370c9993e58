#pragma once
// ENet over UDP: channel 0 reliable ordered, channel 1 unreliable sequenced.
//
// The server transport looks at every datagram before ENet does: connection requests pass the
// half-open guard (HalfOpenGuard.h), and a message over the size limit of its channel is
// dropped unread and reported as an Oversized event (ENet would drop it unacknowledged and the
// sender's channel would stall until its connection timed out).

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/net/HalfOpenGuard.h"
#include "platform/net/Transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;
struct _ENetEvent;

namespace Engine {

class Logger;

struct EnetServerOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = DEFAULT_PORT;  // 0: any free port (read it back with Port())
    size_t maxPeers = 4095;        // ENet's own ceiling
    int socketBufferBytes = 4 * 1024 * 1024;  // send buffer
    // A burst of input waits here while the loop sends; at 40,000 datagrams a second 32 MB is
    // about half a second of it.
    int receiveBufferBytes = 32 * 1024 * 1024;
    HalfOpenLimits halfOpen;
    MessageLimits messageLimits;   // what peers may send; larger messages end their connection
};

class EnetServerTransport final : public ServerTransport {
public:
    EnetServerTransport() = default;
    ~EnetServerTransport() override;

    // Binds the socket; false (with the reason in Error()) when the address is unusable.
    bool Open(const EnetServerOptions& options);
    // Where the refusals of connection attempts are logged.
    void SetLog(Logger* log) {
        m_log = log;
        m_guard.SetLog(log);
    }
    const HalfOpenGuard& Guard() const { return m_guard; }
    const std::string& Error() const { return m_error; }
    uint16_t Port() const { return m_port; }
    // The socket's receive buffer as the kernel granted it (bytes of datagrams it can queue).
    int ReceiveBufferBytes() const { return m_receiveBuffer; }

    bool Poll(TransportEvent& event, int timeoutMs) override;
    void Send(std::span<const PeerId> peers, Channel channel, std::span<const uint8_t> data) override;
    void Disconnect(PeerId peer, DisconnectCause cause) override;
    void Flush() override;
    std::string PeerAddress(PeerId peer) const override;
    std::string PeerHost(PeerId peer) const override;
    double WaitedSeconds() const override { return m_waited; }

    // UDP payload bytes and datagrams sent so far (ENet's own counters).
    uint64_t SentBytes() const;
    uint64_t SentDatagrams() const;

private:
    // ENet's hook for every received datagram: hands it to the transport in service on this thread.
    static int Intercept(_ENetHost* host, _ENetEvent* event);
    bool Translate(const void* enetEvent, TransportEvent& event);
    void ReleaseCurrent();
    int Service(void* enetEvent);
    bool TakePending(TransportEvent& event);
    // 1: ENet must not see the datagram; 0: ENet handles it.
    int OnDatagram();
    void FlagOversized(PeerId peer, Channel channel, size_t size);
    void SweepHalfOpen();
    // Ends the half-open attempts the guard gave up to let newcomers in.
    void EvictHalfOpen();
    double Now() const;

    _ENetHost* m_host = nullptr;
    _ENetPacket* m_current = nullptr;
    uint16_t m_port = 0;
    int m_receiveBuffer = 0;
    double m_waited = 0;
    std::string m_error;
    MessageLimits m_limits;
    Logger* m_log = nullptr;
    HalfOpenGuard m_guard;
    double m_lastSweep = -1e300;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::deque<TransportEvent> m_pending;  // Oversized events, one per peer until it goes
    std::vector<bool> m_flagged;           // by peer slot: an Oversized event was reported
};

class EnetClientTransport final : public ClientTransport {
public:
    // How long a connection attempt may go unanswered before it fails with ConnectFailed
    // (ENet notices at its next resend, so about 3.5 s).
    static constexpr uint32_t DEFAULT_CONNECT_TIMEOUT_MS = 3000;

    EnetClientTransport(std::string host, uint16_t port, uint32_t connectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS);
    ~EnetClientTransport() override;

    bool Connect() override;
    bool Poll(TransportEvent& event, int timeoutMs) override;
    void Send(Channel channel, std::span<const uint8_t> data) override;
    void Disconnect(DisconnectCause cause) override;
    void Flush() override;

    const std::string& Error() const { return m_error; }
    uint64_t SentBytes() const;
    uint64_t ReceivedBytes() const;

private:
    void ReleaseCurrent();

    std::string m_hostName;
    uint16_t m_port;
    uint32_t m_connectTimeoutMs;
    _ENetHost* m_host = nullptr;
    _ENetPeer* m_peer = nullptr;
    _ENetPacket* m_current = nullptr;
    bool m_connected = false;
    bool m_disconnecting = false;
    bool m_localDisconnectPending = false;
    std::string m_error;
};

// Parses "HOST:PORT" (port 1..65535). False on anything else.
bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port);

}  // namespace Engine
