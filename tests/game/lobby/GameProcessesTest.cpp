// The room server and game clients as separate processes over UDP on loopback: two PvP
// players meet in one room and load the PvP scene; a practice player plays alone.

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <regex>
#include <string>
#include <vector>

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
    bool Start(uint16_t port, const std::string& mode) { return StartWith(port, {"--mode", mode}); }
    // The same with other options than a mode (--private, --join).
    bool StartWith(uint16_t port, std::vector<std::string> options) {
        std::vector<std::string> args = {"--headless", "--server", "127.0.0.1:" + std::to_string(port), "--events", "-",
                                         "--seconds", std::to_string(MAX_SECONDS), "--data-dir", m_child.Directory() + "/data"};
        args.insert(args.end(), options.begin(), options.end());
        return m_child.Spawn(KNOCKOFF_EXECUTABLE, args);
    }
    // The captures of the first line of standard output (or errors) PATTERN is found in.
    std::optional<std::vector<std::string>> WaitForMatch(const std::string& pattern,
                                                         ChildProcess::Stream stream = ChildProcess::Stream::Out) {
        return m_child.WaitForMatch(std::regex(pattern), ChildProcess::DEFAULT_TIMEOUT, stream);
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

// A private room from the command line: the host prints its code, a second process joins with
// it typed in lower case without the dash and plays the room's mode with the host's nickname on
// its figure; a code of no room gets the menu's line; a random seeker is not put in the room.
TEST(GameProcesses, APrivateRoomsPrintedCodeJoinsItFromAnotherProcess) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_EXECUTABLE));
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Log();

    GameProcess host, guest, stranger, lost;
    ASSERT_TRUE(host.StartWith(port, {"--private", "royale", "--nickname", "Mika", "--start-with", "2"})) << host.Log();
    auto code = host.WaitForMatch("^Join code: ([A-Z2-9]{4})-([A-Z2-9]{4})$");
    ASSERT_TRUE(code) << host.Log();
    auto made = host.First("room_joined");
    ASSERT_TRUE(made) << host.Log();
    EXPECT_EQ(made->value("room", ""), (*code)[1] + (*code)[2]);

    ASSERT_TRUE(stranger.Start(port, "royale")) << stranger.Log();
    auto strangers = stranger.WaitFor("room_joined");
    ASSERT_TRUE(strangers) << stranger.Log();
    EXPECT_NE(strangers->value("room", ""), made->value("room", "")) << "join-random found the private room";

    std::string typed = (*code)[1] + (*code)[2];
    for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(guest.StartWith(port, {"--join", typed, "--nickname", "Jo"})) << guest.Log();
    auto joined = guest.WaitFor("room_joined");
    ASSERT_TRUE(joined) << guest.Log();
    EXPECT_EQ(joined->value("room", ""), made->value("room", ""));
    EXPECT_TRUE(guest.WaitFor("scene_loaded", "scene", "BattleRoyale")) << guest.Log();
    auto hostsFigure = guest.WaitFor("player_spawned", "nickname", "Mika");
    ASSERT_TRUE(hostsFigure) << guest.Log();
    EXPECT_EQ(hostsFigure->value("local", true), false);
    EXPECT_TRUE(host.WaitFor("player_spawned", "nickname", "Jo")) << host.Log();

    std::string nowhere = (*code)[1] == "2222" ? "3333-3333" : "2222-2222";
    ASSERT_TRUE(lost.StartWith(port, {"--join", nowhere})) << lost.Log();
    EXPECT_TRUE(lost.WaitForMatch("No room with code " + nowhere, ChildProcess::Stream::Err)) << lost.Log();
    EXPECT_FALSE(lost.First("room_joined"));

    for (GameProcess* game : {&host, &guest, &stranger, &lost}) EXPECT_EQ(game->Quit(), 0) << game->Log();
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace LobbyTest
