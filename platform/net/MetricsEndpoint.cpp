#include "platform/net/MetricsEndpoint.h"

#include <charconv>
#include <chrono>

#include <fmt/format.h>
#include <httplib.h>

#include "platform/net/ServerMetrics.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace {
constexpr const char* TEXT_FORMAT = "text/plain; version=0.0.4; charset=utf-8";

bool ParsePort(std::string_view text, uint16_t& port) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) return false;
    port = uint16_t(value);
    return true;
}
}  // namespace

bool ParseMetricsAddress(const std::string& text, std::string& host, uint16_t& port, std::string& error) {
    std::string_view portText = text;
    host = "127.0.0.1";
    if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        portText = std::string_view(text).substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        if (host.empty()) {
            error = fmt::format("'{}' names no address before the port", text);
            return false;
        }
    }
    if (!ParsePort(portText, port)) {
        error = fmt::format("'{}' is not PORT or ADDRESS:PORT", text);
        return false;
    }
    return true;
}

MetricsEndpoint::MetricsEndpoint(Logger& log, ServerMetrics& metrics) : m_log(log), m_metrics(metrics) {}

MetricsEndpoint::~MetricsEndpoint() { Stop(); }

bool MetricsEndpoint::Start(const std::string& host, uint16_t port) {
    m_server = std::make_unique<httplib::Server>();
    // A scraper or two and the health checks: no need for the library's default pool of eight.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(2); };
    m_server->set_read_timeout(5, 0);
    m_server->set_write_timeout(5, 0);
    m_server->Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_metrics.Render(), TEXT_FORMAT);
    });
    m_server->Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
        double since = m_metrics.SincePublish();
        bool alive = since < STALLED_AFTER;
        response.status = alive ? 200 : 503;
        response.set_content(alive ? "ok\n" : fmt::format("the server loop has not answered for {:.1f} s\n", since),
                             "text/plain");
    });
    m_server->Get("/readyz", [this](const httplib::Request&, httplib::Response& response) {
        bool ready = m_metrics.Ready() && m_metrics.SincePublish() < STALLED_AFTER;
        response.status = ready ? 200 : 503;
        const char* why = m_metrics.Draining() ? "draining\n" : "not ready: the room directory cannot be reached\n";
        response.set_content(ready ? "ready\n" : why, "text/plain");
    });
    int bound = port == 0 ? m_server->bind_to_any_port(host) : (m_server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        m_log.Error(fmt::format("metrics: cannot listen on {}:{}", host, port));
        m_server.reset();
        return false;
    }
    m_port = uint16_t(bound);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the server runs would be missed, so Start returns once it runs.
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_log.Info(fmt::format("metrics on http://{}:{}/metrics", host.find(':') != std::string::npos ? "[" + host + "]" : host,
                           m_port));
    return true;
}

void MetricsEndpoint::Stop() {
    if (m_server && m_server->is_running()) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
}

}  // namespace Engine
