#pragma once
// Runs the knockoff-server executable as a child process on a free port by default (--port 0; the
// port is read back from its log), with its output in a file so a full pipe can never stall it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Engine::NetTest {

class ServerProcess {
public:
    ~ServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (!m_logPath.empty()) std::remove(m_logPath.c_str());
    }

    bool Start(const std::string& executable, std::vector<std::string> extraArgs = {}, uint16_t port = 0) {
        char pattern[] = "/tmp/knockoff-server-log-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) return false;
        close(fd);
        m_logPath = pattern;
        std::vector<std::string> args = {executable, "--bind", "127.0.0.1", "--port", std::to_string(port)};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_logPath.c_str(), O_WRONLY | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, m_logPath.c_str(), O_WRONLY | O_APPEND, 0644);
        int rc = posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }

    // The port from the "listening on ADDRESS:PORT" line; 0 when it did not come in time.
    uint16_t WaitForPort(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        static const std::regex listening("listening on [^:\\s]+:(\\d+)");
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            std::smatch match;
            std::string text = Log();
            if (std::regex_search(text, match, listening)) return uint16_t(std::stoi(match[1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    std::string Log() const {
        std::ifstream in(m_logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sends the signal and waits for the exit; the exit code, or -1 (killed, or still running at
    // the deadline).
    int Stop(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (m_pid <= 0) return -1;
        kill(m_pid, signal);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_logPath;
};

}  // namespace Engine::NetTest
