// The room server and game clients as separate processes over UDP on loopback: two PvP
// players meet in one room and load the PvP scene; a practice player plays alone.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/platform/net/ServerProcess.h"
#include "tests/support/ChildProcess.h"

namespace LobbyTest {
namespace {

using Event = nlohmann::ordered_json;
using ::Testing::ChildProcess;

// A headless game process with its event lines on stdout. Lookups return copies: the lines are
// read afresh on every call.
class GameProcess {
public:
    static constexpr int MAX_SECONDS = 240;

    // A game that joins the room service on PORT and chooses MODE; it plays until told to quit,
    // at most MAX_SECONDS.
    bool Start(uint16_t port, const std::string& mode) {
        return m_child.Spawn(KNOCKOFF_EXECUTABLE, {"--headless", "--server", "127.0.0.1:" + std::to_string(port),
                                                   "--mode", mode, "--events", "-", "--seconds", std::to_string(MAX_SECONDS),
                                                   "--data-dir", m_child.Directory() + "/data"});
    }

    // Asks the game to quit as a person closing it would; the exit code, or -1 when killed by a
    // signal or still running at the deadline.
    int Quit() {
        auto status = m_child.Stop(SIGTERM);
        return status && status->Exited() ? status->code : -1;
    }

    // The first EVENT line (with FIELD equal to VALUE when given) so far.
    std::optional<Event> First(const std::string& event, const std::string& field = {},
                               const std::string& value = {}) const {
        for (const std::string& line : m_child.Lines())
            if (auto e = Parse(line); e && Matches(*e, event, field, value)) return e;
        return std::nullopt;
    }
    // The same, waiting for it while the game runs.
    std::optional<Event> WaitFor(const std::string& event, const std::string& field = {},
                                 const std::string& value = {}) {
        auto line = m_child.WaitForLine([&](const std::string& l) {
            auto e = Parse(l);
            return e && Matches(*e, event, field, value);
        });
        return line ? Parse(*line) : std::nullopt;
    }

    std::string Log() const { return m_child.Transcript() + m_child.Error(); }

private:
    static std::optional<Event> Parse(const std::string& line) {
        auto e = Event::parse(line, nullptr, false);
        if (e.is_discarded() || !e.is_object()) return std::nullopt;
        return e;
    }
    static bool Matches(const Event& e, const std::string& event, const std::string& field, const std::string& value) {
        return e.value("event", "") == event && (field.empty() || e.value(field, "") == value);
    }

    ChildProcess m_child;
};

TEST(GameProcesses, TwoPvpPlayersMeetInOneRoomAndAPracticePlayerPlaysAlone) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE));
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Log();

    // Join-random-then-create has a window: two players who both find nothing at the same
    // moment both create. The second starts once the first waits in its room, as players do.
    // The games play until told to quit (the seconds only bound a game that hangs), so a slow
    // machine cannot end the first before the second arrives.
    GameProcess first, second, practice;
    ASSERT_TRUE(first.Start(port, "pvp")) << first.Log();
    ASSERT_TRUE(first.WaitFor("room_joined")) << first.Log();
    ASSERT_TRUE(second.Start(port, "pvp")) << second.Log();
    ASSERT_TRUE(practice.Start(port, "practice")) << practice.Log();
    EXPECT_TRUE(first.WaitFor("scene_loaded", "scene", "Pvp")) << first.Log();
    EXPECT_TRUE(second.WaitFor("scene_loaded", "scene", "Pvp")) << second.Log();
    EXPECT_TRUE(practice.WaitFor("scene_loaded", "scene", "Practice")) << practice.Log();
    for (GameProcess* game : {&first, &second, &practice}) EXPECT_EQ(game->Quit(), 0) << game->Log();

    auto joinedFirst = first.First("room_joined");
    auto joinedSecond = second.First("room_joined");
    ASSERT_TRUE(joinedFirst && joinedSecond) << first.Log() << second.Log();
    EXPECT_EQ(joinedFirst->value("room", ""), joinedSecond->value("room", ""));
    EXPECT_EQ(joinedFirst->value("capacity", 0), 2);
    EXPECT_NE(joinedFirst->value("host", false), joinedSecond->value("host", false));  // one of them hosts

    auto alone = practice.First("room_joined");
    ASSERT_TRUE(alone) << practice.Log();
    EXPECT_NE(alone->value("room", ""), joinedFirst->value("room", ""));
    EXPECT_EQ(alone->value("capacity", 0), 1);
    EXPECT_EQ(alone->value("host", false), true);
    EXPECT_FALSE(practice.First("scene_loaded", "scene", "Pvp"));

    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace LobbyTest
