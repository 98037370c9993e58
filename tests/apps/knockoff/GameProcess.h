#pragma once
// A headless knockoff process for tests, with its output and event lines in files of its own
// temporary folder; killed and cleaned up when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace KnockoffTest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls the condition until it holds or the time is up; whether it held.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class Game {
public:
    Game() {
        char pattern[] = "/tmp/knockoff-game-XXXXXX";
        if (mkdtemp(pattern)) m_dir = pattern;
    }
    ~Game() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

    bool Start(std::vector<std::string> args) {
        if (m_dir.empty()) return false;
        args.insert(args.begin(), {KNOCKOFF_EXECUTABLE, "--headless", "--data-dir", m_dir + "/data", "--events",
                                   m_dir + "/events.jsonl"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = m_dir + "/log.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int rc = posix_spawn(&m_pid, KNOCKOFF_EXECUTABLE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }

    // The exit code, or -1 when still running at the deadline (or killed).
    int Wait(std::chrono::milliseconds timeout) {
        int code = -1;
        WaitFor(
            [&] {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
                m_pid = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            timeout);
        return code;
    }
    int Stop() {
        kill(m_pid, SIGTERM);
        return Wait(20s);
    }

    // The process's own folder (its data, its files).
    const std::string& Dir() const { return m_dir; }
    std::string Log() const { return Read("log.txt"); }
    std::string Events() const { return Read("events.jsonl"); }
    // Whether the event lines hold these fragments, each on a later line than the one before.
    bool EventsInOrder(const std::vector<std::string>& fragments) const {
        std::istringstream lines(Events());
        std::string line;
        size_t next = 0;
        while (next < fragments.size() && std::getline(lines, line))
            if (line.find(fragments[next]) != std::string::npos) ++next;
        return next == fragments.size();
    }

private:
    std::string Read(const char* name) const {
        std::ifstream in(m_dir + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t m_pid = -1;
    std::string m_dir;
};

}  // namespace KnockoffTest
