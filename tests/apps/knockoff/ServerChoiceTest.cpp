// The game program's choice of room server, as separate processes over UDP on loopback: an
// unreachable --server ends a headless run with an error within seconds; a second game on
// the machine joins the first one's embedded server, and carries on with its own when the
// first one quits.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A knockoff process with its output and event lines in files of its own folder.
class Game {
public:
    ~Game() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

    bool Start(std::vector<std::string> args) {
        char pattern[] = "/tmp/knockoff-server-choice-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        m_dir = pattern;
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

// A UDP port on loopback that is held and never answers.
class SilentPort {
public:
    SilentPort() {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentPort() {
        if (m_socket >= 0) close(m_socket);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_socket = -1;
    uint16_t m_port = 0;
};

TEST(ServerChoice, AnUnreachableServerEndsAHeadlessRunWithAnErrorWithinSeconds) {
    SilentPort silent;
    ASSERT_NE(silent.Port(), 0);
    std::string address = "127.0.0.1:" + std::to_string(silent.Port());
    Game game;
    auto start = Clock::now();
    ASSERT_TRUE(game.Start({"--server", address, "--seconds", "60"}));
    int code = game.Wait(20s);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(code, 1) << game.Log();
    EXPECT_LT(seconds, 15.0);
    EXPECT_NE(game.Log().find("cannot reach the room server at " + address), std::string::npos) << game.Log();
}

TEST(ServerChoice, ASecondGameJoinsTheFirstOnesServerAndCarriesOnWithItsOwnWhenTheFirstQuits) {
    // The first game's server takes a free port (parallel tests must not meet on the usual
    // one); the second is told that port as the one to look on.
    Game first, second;
    ASSERT_TRUE(first.Start({"--port", "0", "--mode", "pvp", "--seconds", "120"}));
    static const std::regex embedded("embedded room server on 127\\.0\\.0\\.1:(\\d+)");
    std::smatch match;
    std::string log;
    ASSERT_TRUE(WaitFor([&] { return std::regex_search(log = first.Log(), match, embedded); }, 20s)) << log;
    std::string port = match[1];
    ASSERT_TRUE(WaitFor([&] { return first.EventsInOrder({"\"room_joined\""}); }, 20s)) << first.Log();

    ASSERT_TRUE(second.Start({"--port", port, "--mode", "pvp", "--seconds", "120"}));
    ASSERT_TRUE(WaitFor([&] { return second.EventsInOrder({"\"scene_loaded\",\"scene\":\"Pvp\""}); }, 20s))
        << second.Log() << second.Events();
    EXPECT_TRUE(first.EventsInOrder({"\"scene_loaded\",\"scene\":\"Pvp\""})) << first.Events();
    EXPECT_NE(second.Log().find("a room server already runs on 127.0.0.1:" + port + "; joining it"), std::string::npos)
        << second.Log();
    EXPECT_TRUE(second.EventsInOrder({"\"capacity\":2,\"host\":false"})) << second.Events();

    EXPECT_EQ(first.Stop(), 0) << first.Log();
    ASSERT_TRUE(WaitFor(
        [&] {
            return second.EventsInOrder({"\"disconnected\",\"cause\":\"ServerShutdown\"", "\"scene\":\"Menu\"",
                                         "\"connected\""});
        },
        20s))
        << second.Log() << second.Events();
    EXPECT_NE(second.Log().find("embedded room server on 127.0.0.1:"), std::string::npos) << second.Log();
    EXPECT_EQ(second.Stop(), 0) << second.Log();
}

}  // namespace
