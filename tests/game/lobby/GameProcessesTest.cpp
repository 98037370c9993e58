// The room server and game clients as separate processes over UDP on loopback: two PvP
// players meet in one room and load the PvP scene; a practice player plays alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/platform/net/ServerProcess.h"

namespace LobbyTest {
namespace {

// A headless game process with its event lines in a file.
class GameProcess {
public:
    ~GameProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }

    bool Start(uint16_t port, const std::string& mode, double seconds) {
        char pattern[] = "/tmp/knockoff-game-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        m_dir = pattern;
        std::string events = m_dir + "/events.jsonl";
        std::vector<std::string> args = {KNOCKOFF_EXECUTABLE, "--headless", "--server", "127.0.0.1:" + std::to_string(port),
                                         "--mode", mode, "--events", events, "--seconds", std::to_string(seconds),
                                         "--data-dir", m_dir + "/data"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = m_dir + "/log.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int rc = posix_spawn(&m_pid, KNOCKOFF_EXECUTABLE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0;
    }

    int Wait(std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    std::vector<nlohmann::ordered_json> Events() const {
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(m_dir + "/events.jsonl");
        std::string line;
        while (std::getline(in, line))
            if (auto j = nlohmann::ordered_json::parse(line, nullptr, false); !j.is_discarded()) out.push_back(j);
        return out;
    }
    const nlohmann::ordered_json* First(const std::string& event, const std::string& field = {},
                                        const std::string& value = {}) const {
        m_events = Events();
        for (auto& e : m_events)
            if (e.value("event", "") == event && (field.empty() || e.value(field, "") == value)) return &e;
        return nullptr;
    }
    std::string Log() const {
        std::ifstream in(m_dir + "/log.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    pid_t m_pid = -1;
    std::string m_dir;
    mutable std::vector<nlohmann::ordered_json> m_events;
};

TEST(GameProcesses, TwoPvpPlayersMeetInOneRoomAndAPracticePlayerPlaysAlone) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE));
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Log();

    // Join-random-then-create has a window: two players who both find nothing at the same
    // moment both create. The second starts once the first waits in its room, as players do.
    GameProcess first, second, practice;
    ASSERT_TRUE(first.Start(port, "pvp", 8));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!first.First("room_joined") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(second.Start(port, "pvp", 5));
    ASSERT_TRUE(practice.Start(port, "practice", 5));
    EXPECT_EQ(first.Wait(std::chrono::seconds(60)), 0) << first.Log();
    EXPECT_EQ(second.Wait(std::chrono::seconds(60)), 0) << second.Log();
    EXPECT_EQ(practice.Wait(std::chrono::seconds(60)), 0) << practice.Log();

    const auto* joinedFirst = first.First("room_joined");
    const auto* joinedSecond = second.First("room_joined");
    ASSERT_TRUE(joinedFirst && joinedSecond) << first.Log() << second.Log();
    EXPECT_EQ((*joinedFirst)["room"], (*joinedSecond)["room"]);
    EXPECT_EQ((*joinedFirst)["capacity"], 2);
    EXPECT_NE((*joinedFirst)["host"], (*joinedSecond)["host"]);  // one of them hosts
    EXPECT_NE(first.First("scene_loaded", "scene", "Pvp"), nullptr);
    EXPECT_NE(second.First("scene_loaded", "scene", "Pvp"), nullptr);

    const auto* alone = practice.First("room_joined");
    ASSERT_NE(alone, nullptr) << practice.Log();
    EXPECT_NE((*alone)["room"], (*joinedFirst)["room"]);
    EXPECT_EQ((*alone)["capacity"], 1);
    EXPECT_EQ((*alone)["host"], true);
    EXPECT_NE(practice.First("scene_loaded", "scene", "Practice"), nullptr);
    EXPECT_EQ(practice.First("scene_loaded", "scene", "Pvp"), nullptr);

    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace LobbyTest
