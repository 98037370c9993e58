#pragma once
// The operators' HTTP endpoint of a room server, on a thread of its own: GET /metrics (the
// Prometheus text format), /healthz (the loop is alive) and /readyz (the node takes new rooms).
// It reads only what the loop publishes into ServerMetrics, so a scrape never holds the loop up.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace Engine {

class Logger;
class ServerMetrics;

// "PORT" (on loopback), "HOST:PORT" or "[V6]:PORT". False with a reason otherwise.
bool ParseMetricsAddress(const std::string& text, std::string& host, uint16_t& port, std::string& error);

class MetricsEndpoint {
public:
    // The loop counts as stalled when it has not published for this long (seconds).
    static constexpr double STALLED_AFTER = 5.0;

    MetricsEndpoint(Logger& log, ServerMetrics& metrics);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // Listens on host:port (0: any free port) and serves until Stop. False (logged) when it cannot.
    bool Start(const std::string& host, uint16_t port);
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    Logger& m_log;
    ServerMetrics& m_metrics;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    uint16_t m_port = 0;
};

}  // namespace Engine
