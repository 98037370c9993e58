// A ball match between separate processes over UDP on loopback: a standalone room server and
// two headless games that choose PvP, one played by the ball bot and one by the idle bot, to
// the end of the match; both name the ball bot's figure the winner.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>

#include "GameProcess.h"
#include "tests/platform/net/ServerProcess.h"

using namespace KnockoffTest;
using namespace std::chrono_literals;

namespace {

// The first match of PATTERN's group 1 in the game's event lines, or none yet.
std::optional<std::string> Find(const Game& game, const std::regex& pattern) {
    std::smatch match;
    std::string events = game.Events();
    if (!std::regex_search(events, match, pattern)) return std::nullopt;
    return match[1].str();
}

// The view of the game's own figure.
std::optional<std::string> OwnFigure(const Game& game) {
    static const std::regex own("\"event\":\"player_spawned\",\"player\":\"[^\"]*\",\"view\":(\\d+),\"owner\":\\d+,\"local\":true");
    return Find(game, own);
}

}  // namespace

TEST(BallProcesses, TheBallBotWinsABallMatchAgainstAnIdleFigureAndBothGamesNameIt) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_PROGRAM)) << server.Log();
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << "the server never said where it listens\n" << server.Log();
    std::string address = "127.0.0.1:" + std::to_string(port);

    // The match takes about 25 s of play; the run may last much longer on a loaded machine.
    Game ballGame, idleGame;
    auto start = [&](Game& game, const char* bot) {
        return game.Start({"--server", address, "--mode", "pvp", "--bot", bot, "--seconds", "300", "--seed", "5"});
    };
    // The first creates the room; the second finds it (together they could each create one).
    ASSERT_TRUE(start(ballGame, "ball")) << ballGame.Log();
    ASSERT_TRUE(ballGame.WaitForEvents({"\"room_joined\""})) << ballGame.Log();
    ASSERT_TRUE(start(idleGame, "idle")) << idleGame.Log();

    // One deadline for the whole match, however its end reaches the two.
    auto deadline = std::chrono::steady_clock::now() + 180s;
    bool bothEnded = true;
    for (Game* game : {&ballGame, &idleGame}) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        bothEnded = game->WaitUntil([&] { return EndingOf(*game).has_value(); }, std::max(left, 0ms)) && bothEnded;
    }
    for (Game* game : {&ballGame, &idleGame}) {
        EXPECT_TRUE(game->EventsInOrder({"\"event\":\"match_started\",\"scene\":\"Pvp\",\"players\":2",
                                         "\"event\":\"ball_touched\"", "\"event\":\"milestone\"",
                                         "\"event\":\"game_ended\""}))
            << game->Events() << game->Log();
    }
    ASSERT_TRUE(bothEnded) << "both games saw the match end";

    std::optional<std::string> ballFigure = OwnFigure(ballGame);
    ASSERT_TRUE(ballFigure.has_value()) << ballGame.Events();
    Ending atBall = *EndingOf(ballGame), atIdle = *EndingOf(idleGame);
    EXPECT_EQ(atBall.view, *ballFigure) << "the ball bot's figure wins";
    EXPECT_EQ(atIdle.view, *ballFigure) << "and the other game names the same winner";
    EXPECT_TRUE(atBall.won);
    EXPECT_FALSE(atIdle.won);
}
