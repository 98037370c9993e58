#pragma once
// knockoff-collector as a child process for tests: started on a free port (or a given one, to
// bring it back where the game expects it), its taken events read back from its output file.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"

namespace Testing {

class CollectorProcess {
public:
    // Starts it with ARGS added; PORT 0 lets it choose. False when it did not come up.
    bool Start(const std::string& outFile, int port = 0, const std::vector<std::string>& args = {}) {
        m_child = std::make_unique<ChildProcess>();
        std::vector<std::string> all = {"--port", std::to_string(port), "--out", outFile};
        all.insert(all.end(), args.begin(), args.end());
        if (!m_child->Spawn(KNOCKOFF_COLLECTOR_PROGRAM, all)) return false;
        static const std::regex listening("listening on (http://127\\.0\\.0\\.1:([0-9]+)/2/httpapi)");
        auto match = m_child->WaitForMatch(listening, ChildProcess::DEFAULT_TIMEOUT, ChildProcess::Stream::Err);
        if (!match) return false;
        m_url = (*match)[1];
        m_port = std::stoi((*match)[2]);
        m_out = outFile;
        return true;
    }
    // Stops it as a person would (SIGTERM); true when it ended by itself.
    bool Stop() {
        if (!m_child) return true;
        auto status = m_child->Stop(SIGTERM);
        return status && status->Exited();
    }

    int Port() const { return m_port; }
    const std::string& Url() const { return m_url; }
    std::string Transcript() const { return m_child ? m_child->Transcript() : std::string(); }

    // The events taken so far, in the order written.
    std::vector<nlohmann::json> Events() const { return ReadEvents(m_out); }
    static std::vector<nlohmann::json> ReadEvents(const std::string& file) {
        std::vector<nlohmann::json> events;
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) events.push_back(nlohmann::json::parse(line, nullptr, false));
        return events;
    }

private:
    std::unique_ptr<ChildProcess> m_child;
    std::string m_url;
    std::string m_out;
    int m_port = 0;
};

// A loopback URL where nothing listens (a port just bound and released), for uploads that must fail.
inline std::string UnreachableUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + "/2/httpapi";
}

}  // namespace Testing
