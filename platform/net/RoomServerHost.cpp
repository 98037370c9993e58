#include "platform/net/RoomServerHost.h"

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "platform/net/MetricsEndpoint.h"
#include "platform/net/RoomServer.h"
#include "platform/net/ServerMetrics.h"
#include "platform/runtime/Log.h"

namespace Engine {

RoomServerHost::RoomServerHost(Logger& log, ServerConfig config) : m_log(log), m_config(config) {}

RoomServerHost::~RoomServerHost() {
    Stop();
    m_endpoint.reset();
}

bool RoomServerHost::EnableMetrics(const std::string& address, uint16_t port) {
    if (!m_server) return false;
    if (!m_metrics) m_metrics = std::make_unique<ServerMetrics>();
    m_endpoint = std::make_unique<MetricsEndpoint>(m_log, *m_metrics);
    if (!m_endpoint->Start(address, port)) {
        m_endpoint.reset();
        return false;
    }
    m_server->SetMetrics(m_metrics.get());
    PublishMetrics();
    return true;
}

uint16_t RoomServerHost::MetricsPort() const { return m_endpoint ? m_endpoint->Port() : 0; }

void RoomServerHost::SetDirectory(RoomDirectory* directory, std::string nodeTag) {
    m_directory = directory;
    m_server->SetDirectory(directory, std::move(nodeTag));
}

void RoomServerHost::PublishMetrics() {
    if (!m_metrics) return;
    m_metrics->Publish(*m_server, m_transport.Guard().HalfOpen(), !m_directory || m_directory->Available());
}

bool RoomServerHost::Open(const EnetServerOptions& options) {
    // One setting for the size of messages: the server's, which the transport enforces first.
    EnetServerOptions opened = options;
    opened.messageLimits = m_config.messageLimits;
    m_transport.SetLog(&m_log);
    if (!m_transport.Open(opened)) {
        m_log.Error(fmt::format("room server: {}", m_transport.Error()));
        return false;
    }
    ServerConfig config = m_config;
    config.maxPeers = options.maxPeers;
    m_server = std::make_unique<RoomServer>(m_transport, m_log, config);
    m_log.Info(fmt::format("room server listening on {}:{}", options.bindAddress, m_transport.Port()));
    if (m_transport.ReceiveBufferBytes() < options.receiveBufferBytes)
        m_log.Warning(fmt::format("room server: socket receive buffer {} bytes, not the {} asked for (net.core.rmem_max)",
                                  m_transport.ReceiveBufferBytes(), options.receiveBufferBytes));
    return true;
}

std::string RoomServerHost::StatusLine(const ServerStats& previous, const ServerStats& now, double seconds,
                                       size_t peers, size_t rooms, double datagramsOut, double busy) {
    // A zero or negative interval counts as one second, so the rates never divide by zero. 400
    // messages in over 10 seconds show as 40.0/s, while drops are shown as a plain count for the
    // interval.
    double span = seconds > 0 ? seconds : 1.0;
    return fmt::format("status: peers {}, rooms {}, in {:.1f}/s, out {:.1f}/s, dropped {}, datagrams out {:.1f}/s, busy {:.2f}",
                       peers, rooms, double(now.messagesIn - previous.messagesIn) / span,
                       double(now.messagesOut - previous.messagesOut) / span, now.Dropped() - previous.Dropped(),
                       datagramsOut / span, busy);
}

void RoomServerHost::Run(const std::function<bool()>& keepRunning, double statusInterval) {
    if (!m_server) return;
    using Clock = std::chrono::steady_clock;
    auto lastCheck = Clock::now();
    auto lastStatus = lastCheck;
    ServerStats previous = m_server->Stats();
    uint64_t previousDatagrams = m_transport.SentDatagrams();
    // The periodic check runs every 50 ms; how late it runs is the loop's lag. Metrics are
    // published every other check.
    constexpr auto CHECK_INTERVAL = std::chrono::milliseconds(50);
    bool publishTick = false;
    for (;;) {
        m_server->Service(5);
        auto now = Clock::now();
        if (now - lastCheck >= CHECK_INTERVAL) {
            if (m_metrics) {
                m_metrics->ObserveLoopLag(std::chrono::duration<double>(now - lastCheck - CHECK_INTERVAL).count());
                if ((publishTick = !publishTick)) PublishMetrics();
            }
            lastCheck = now;
            if (!keepRunning()) break;
        }
        double sinceStatus = std::chrono::duration<double>(now - lastStatus).count();
        if (statusInterval > 0 && sinceStatus >= statusInterval) {
            uint64_t datagrams = m_transport.SentDatagrams();
            m_log.Info(StatusLine(previous, m_server->Stats(), sinceStatus, m_server->PeerCount(), m_server->RoomCount(),
                                  double(uint32_t(datagrams - previousDatagrams)),  // ENet's counter wraps at 32 bits
                                  m_server->BusyRatio()));
            previous = m_server->Stats();
            previousDatagrams = datagrams;
            lastStatus = now;
        }
    }
    m_server->Shutdown();
    PublishMetrics();
    m_log.Info("room server stopped");
}

void RoomServerHost::Start(double statusInterval) {
    // A second Start while the thread is still joinable is ignored; assigning over a joinable
    // std::thread would terminate the program.
    if (!m_server || m_thread.joinable()) return;
    // Cleared before the thread starts, so that a Start after an earlier Stop doesn't end at once.
    m_stop = false;
    m_thread = std::thread([this, statusInterval] {
        Logger::SetCurrent(&m_log);
        Run([this] { return !m_stop.load(); }, statusInterval);
    });
}

// Blocks until the loop next asks keepRunning and the shutdown has gone out. Harmless when no
// thread was started.
void RoomServerHost::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace Engine
