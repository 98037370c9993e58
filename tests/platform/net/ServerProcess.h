#pragma once
// Runs the knockoff-server executable as a child process on loopback, on a free port by default
// (--port 0; the port is read back from its log).

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace Engine::NetTest {

class ServerProcess {
public:
    using Stream = ::Testing::ChildProcess::Stream;

    bool Start(const std::string& executable, std::vector<std::string> extraArgs = {}, uint16_t port = 0) {
        std::vector<std::string> args = {"--bind", "127.0.0.1", "--port", std::to_string(port)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return m_child.Spawn(executable, args);
    }

    // The port from the "listening on ADDRESS:PORT" line; 0 when it did not come in time.
    uint16_t WaitForPort(std::chrono::milliseconds timeout = ::Testing::ChildProcess::DEFAULT_TIMEOUT) {
        static const std::regex listening("listening on [^:\\s]+:(\\d+)");
        auto groups = m_child.WaitForMatch(listening, timeout, Stream::Err);
        return groups ? uint16_t(std::stoi((*groups)[1])) : 0;
    }

    // Its log (stderr), then anything it printed.
    std::string Log() const { return m_child.Text(Stream::Err) + m_child.Text(Stream::Out) + m_child.Error(); }

    // Sends the signal (0: none, only waits) and waits for the exit; the exit code, or -1
    // (killed by a signal, or still running at the deadline).
    int Stop(int signal, std::chrono::milliseconds timeout = ::Testing::ChildProcess::DEFAULT_TIMEOUT) {
        auto status = m_child.Stop(signal, timeout);
        return status && status->Exited() ? status->code : -1;
    }

    pid_t Pid() const { return m_child.Pid(); }
    ::Testing::ChildProcess& Child() { return m_child; }
    const ::Testing::ChildProcess& Child() const { return m_child; }

private:
    ::Testing::ChildProcess m_child;
};

}  // namespace Engine::NetTest
