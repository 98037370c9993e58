#pragma once
// Runs a RoomServer on ENet: the loop of the standalone server, or a background thread for the
// server the game embeds. Prints a status line (peers, rooms, messages in/out per second) at a
// fixed interval.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/net/EnetTransport.h"
#include "platform/net/ServerConfig.h"

namespace Engine {

class Logger;
class MetricsEndpoint;
class RoomDirectory;
class RoomServer;
class ServerMetrics;

class RoomServerHost {
public:
    explicit RoomServerHost(Logger& log, ServerConfig config = {});
    ~RoomServerHost();

    // Binds the UDP socket. False (with a logged error) when it cannot.
    bool Open(const EnetServerOptions& options);
    uint16_t Port() const { return m_transport.Port(); }

    // Serves on this thread until keepRunning() says false (asked every 50 ms); then tells every
    // peer the server shuts down.
    void Run(const std::function<bool()>& keepRunning, double statusInterval = 10.0);

    // The embedded form: Run on a thread of its own until Stop().
    void Start(double statusInterval = 10.0);
    void Stop();

    RoomServer& Server() { return *m_server; }

    // Counts into one ServerMetrics from now on and serves it (and /healthz, /readyz) over HTTP
    // on address:port (0: any free port). False (logged) when the address cannot be bound.
    bool EnableMetrics(const std::string& address, uint16_t port);
    uint16_t MetricsPort() const;
    ServerMetrics* Metrics() { return m_metrics.get(); }
    // Shares the node's rooms through this directory (see RoomServer::SetDirectory); the node is
    // ready only while it can be reached.
    void SetDirectory(RoomDirectory* directory, std::string nodeTag);

    // "status: peers 3, rooms 1, in 40.0/s, out 80.0/s, dropped 0, datagrams out 50.0/s, busy 0.02"
    static std::string StatusLine(const ServerStats& previous, const ServerStats& now, double seconds, size_t peers,
                                  size_t rooms, double datagramsOut, double busy);

private:
    void PublishMetrics();

    Logger& m_log;
    EnetServerTransport m_transport;
    std::unique_ptr<RoomServer> m_server;
    ServerConfig m_config;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    RoomDirectory* m_directory = nullptr;
    std::unique_ptr<ServerMetrics> m_metrics;
    std::unique_ptr<MetricsEndpoint> m_endpoint;  // stopped before the metrics it reads go
};

}  // namespace Engine
