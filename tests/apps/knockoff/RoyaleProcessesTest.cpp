// A battle royale between separate processes over UDP on loopback: a standalone room server
// and three headless games that choose the mode, the host starting the room of five once the
// three are in, each figure played by the hazard bot until the match has its winner.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "GameProcess.h"

using namespace KnockoffTest;

namespace {

// knockoff-server on a free port, stopped when the object goes.
class ServerProcess {
public:
    ServerProcess() {
        char pattern[] = "/tmp/knockoff-server-XXXXXX";
        if (mkdtemp(pattern)) m_dir = pattern;
    }
    ~ServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    bool Start() {
        std::vector<std::string> args = {KNOCKOFF_SERVER_PROGRAM, "--port", "0"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string log = m_dir + "/log.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        int rc = posix_spawn(&m_pid, KNOCKOFF_SERVER_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) m_pid = -1;
        return rc == 0 && !m_dir.empty();
    }
    // HOST:PORT once the server says where it listens; empty until then.
    std::string Address() const {
        std::ifstream in(m_dir + "/log.txt");
        std::stringstream text;
        text << in.rdbuf();
        static const std::regex listening("listening on (127\\.0\\.0\\.1:\\d+)");
        std::smatch match;
        std::string log = text.str();
        return std::regex_search(log, match, listening) ? match[1].str() : std::string();
    }

private:
    pid_t m_pid = -1;
    std::string m_dir;
};

// The game_ended line's fields, or none yet.
struct Ending {
    std::string view;
    bool won = false;
};
std::optional<Ending> EndingOf(const Game& game) {
    static const std::regex ended("\"event\":\"game_ended\",\"winner\":\"[^\"]*\",\"view\":(\\d+),\"won\":(true|false)");
    std::smatch match;
    std::string events = game.Events();
    if (!std::regex_search(events, match, ended)) return std::nullopt;
    return Ending{match[1].str(), match[2].str() == "true"};
}

}  // namespace

TEST(RoyaleProcesses, ThreeGamesPlayARoyaleToOneWinnerThatEveryoneNames) {
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitFor([&] { return !server.Address().empty(); }, 20s)) << "the server never said where it listens";
    std::string address = server.Address();

    Game games[3];
    auto start = [&](Game& game, int seed) {
        return game.Start({"--server", address, "--mode", "royale", "--bot", "hazard", "--start-with", "3", "--seconds",
                           "240", "--seed", std::to_string(seed)});
    };
    // The first creates the room; the others find it (together they could each create one).
    ASSERT_TRUE(start(games[0], 1));
    ASSERT_TRUE(WaitFor([&] { return games[0].Events().find("\"room_joined\"") != std::string::npos; }, 30s))
        << games[0].Log();
    ASSERT_TRUE(start(games[1], 2));
    ASSERT_TRUE(start(games[2], 3));

    bool allEnded = WaitFor(
        [&] {
            for (Game& game : games)
                if (!EndingOf(game)) return false;
            return true;
        },
        180s);
    for (Game& game : games) {
        EXPECT_TRUE(game.EventsInOrder({"\"event\":\"match_started\",\"scene\":\"BattleRoyale\",\"players\":3",
                                        "\"event\":\"limb_detached\"", "\"event\":\"game_ended\""}))
            << game.Events() << game.Log();
    }
    ASSERT_TRUE(allEnded) << "every game saw the match end";

    std::set<std::string> views;
    int winners = 0;
    for (Game& game : games) {
        Ending ending = *EndingOf(game);
        views.insert(ending.view);
        winners += ending.won;
    }
    EXPECT_EQ(views.size(), 1u) << "everyone names the same winner";
    EXPECT_EQ(winners, 1) << "exactly one game is told it won";
}
