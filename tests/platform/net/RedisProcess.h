#pragma once
// A redis-server of the test's own: a free port, no persistence, its files in the child's own
// folder. Tests skip when redis-server is not installed.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"

namespace Engine::NetTest {

class RedisProcess {
public:
    // PORT 0: a free one; otherwise that port (a restart in the same place).
    explicit RedisProcess(uint16_t port = 0) : m_port(port) {}

    static std::string Executable() {
        for (const char* path : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
            if (std::filesystem::exists(path)) return path;
        return {};
    }

    // Starts it on a free port (a few tries: another process may take the port first).
    bool Start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            uint16_t port = m_port ? m_port : ::Testing::FreeTcpPort();
            if (!port || !m_child.Spawn(Executable(), {"--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                                                       "--appendonly", "no", "--dir", m_child.Directory()}))
                continue;
            static const std::regex ready("Ready to accept connections");
            if (m_child.WaitForMatch(ready, ::Testing::ChildProcess::DEFAULT_TIMEOUT, ::Testing::ChildProcess::Stream::Out)) {
                m_port = port;
                return true;
            }
            m_child.Kill();
            if (m_port) return false;  // a restart keeps its port, or fails
        }
        return false;
    }
    ~RedisProcess() { ReleasePort(); }
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    // The server dies at once. Its port stays held (bound, not listening, so a connection is
    // refused as by a dead server) until ReleasePort: tests running beside this one pick free
    // ports too, and one of theirs must not answer in the dead server's place.
    void Kill() {
        m_child.Kill();
        Hold();
    }
    // Before a server starts again on the same port.
    void ReleasePort() {
        if (m_hold >= 0) close(m_hold);
        m_hold = -1;
    }
    uint16_t Port() const { return m_port; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(m_port); }
    std::string Log() const { return m_child.Transcript() + m_child.Error(); }

private:
    void Hold() {
        if (m_hold >= 0 || !m_port) return;
        m_hold = socket(AF_INET, SOCK_STREAM, 0);
        if (m_hold < 0) return;
        int on = 1;  // the dead server's connections may linger in TIME_WAIT on the port
        setsockopt(m_hold, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        if (bind(m_hold, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ReleasePort();
    }

    ::Testing::ChildProcess m_child;
    uint16_t m_port = 0;
    int m_hold = -1;  // the port held after Kill
};

}  // namespace Engine::NetTest
