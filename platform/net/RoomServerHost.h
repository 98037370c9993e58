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
class RoomServer;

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

    // "status: peers 3, rooms 1, in 40.0/s, out 80.0/s, dropped 0, datagrams out 50.0/s, busy 0.02"
    static std::string StatusLine(const ServerStats& previous, const ServerStats& now, double seconds, size_t peers,
                                  size_t rooms, double datagramsOut, double busy);

private:
    Logger& m_log;
    EnetServerTransport m_transport;
    std::unique_ptr<RoomServer> m_server;
    ServerConfig m_config;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace Engine
