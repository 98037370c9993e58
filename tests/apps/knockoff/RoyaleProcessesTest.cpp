// Battle royales between separate processes over UDP on loopback: a standalone room server and
// headless games that choose the mode as the menu would, each figure played by a bot.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <set>

#include "GameProcess.h"
#include "tests/platform/net/ServerProcess.h"

using namespace KnockoffTest;
using namespace std::chrono_literals;

TEST(RoyaleProcesses, FiveBotsPlayARoyaleToOneWinnerThatEveryoneNamesAndLeaveTogether) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_PROGRAM)) << server.Log();
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << "the server never said where it listens\n" << server.Log();
    std::string address = "127.0.0.1:" + std::to_string(port);

    Game games[5];
    auto start = [&](Game& game, int seed) {
        return game.Start({"--server", address, "--mode", "royale", "--bot", "auto", "--seconds", "600", "--seed",
                           std::to_string(seed)});
    };
    // The first creates the room; the others find it (together they could each create one).
    ASSERT_TRUE(start(games[0], 1)) << games[0].Log();
    ASSERT_TRUE(games[0].WaitForEvents({"\"room_joined\""})) << games[0].Log();
    for (int i = 1; i < 5; ++i) ASSERT_TRUE(start(games[i], i + 1)) << games[i].Log();

    // One deadline for the whole match, however its end reaches the five.
    auto deadline = std::chrono::steady_clock::now() + 480s;
    bool allEnded = true;
    for (Game& game : games) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        allEnded = game.WaitUntil([&] { return EndingOf(game).has_value(); }, std::max(left, 0ms)) && allEnded;
    }
    for (Game& game : games) {
        EXPECT_TRUE(game.EventsInOrder({"\"event\":\"match_started\",\"scene\":\"BattleRoyale\",\"players\":5",
                                        "\"event\":\"limb_detached\"", "\"event\":\"game_ended\""}))
            << game.Events() << game.Log();
    }
    ASSERT_TRUE(allEnded) << "every game saw the match end";

    std::set<std::string> views;
    Game* winner = nullptr;
    int winners = 0;
    for (Game& game : games) {
        Ending ending = *EndingOf(game);
        views.insert(ending.view);
        if (ending.won) winner = &game;
        winners += ending.won;
    }
    EXPECT_EQ(views.size(), 1u) << "everyone names the same winner";
    ASSERT_EQ(winners, 1) << "exactly one game is told it won";

    // The winner leaves (as its back button would: out of the room); the others follow it to the menu.
    EXPECT_EQ(winner->Stop(), 0) << winner->Log();
    for (Game& game : games) {
        if (&game == winner) continue;
        EXPECT_TRUE(game.WaitForEvents({"\"event\":\"game_ended\"", "\"event\":\"scene_loaded\",\"scene\":\"Menu\""}))
            << game.Events() << game.Log();
    }
}

// A participant that vanishes mid-match without a word (SIGKILL): once the room server notices
// (the transport's timeout), the others are told it left and go back to the menu, and the server
// goes on serving: a new pair of games gets a room and a match of its own.
TEST(RoyaleProcesses, AParticipantKilledMidMatchSendsTheOthersToTheMenuAndTheServerServesOn) {
    Engine::NetTest::ServerProcess server;
    ASSERT_TRUE(server.Start(KNOCKOFF_SERVER_PROGRAM)) << server.Log();
    uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << "the server never said where it listens\n" << server.Log();
    std::string address = "127.0.0.1:" + std::to_string(port);
    auto start = [&](Game& game, const std::string& mode, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--server", address, "--mode", mode, "--bot", "idle", "--seconds", "240"};
        args.insert(args.end(), more.begin(), more.end());
        return game.Start(args);
    };
    const std::string started = "\"event\":\"match_started\"";
    const std::string inMenu = "\"event\":\"scene_loaded\",\"scene\":\"Menu\"";

    // Idle figures: nobody dies, the match runs until somebody leaves.
    Game games[3];
    ASSERT_TRUE(start(games[0], "royale", {"--start-with", "3"})) << games[0].Log();
    ASSERT_TRUE(games[0].WaitForEvents({"\"room_joined\""})) << games[0].Log();
    ASSERT_TRUE(start(games[1], "royale", {"--start-with", "3"})) << games[1].Log();
    ASSERT_TRUE(start(games[2], "royale", {"--start-with", "3"})) << games[2].Log();
    for (Game& game : games) ASSERT_TRUE(game.WaitForEvents({started}, 120s)) << game.Events() << game.Log();

    games[2].Kill();
    // The server's transport gives a silent peer up to 30 s; the rest is the loaded machine's.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(games[i].WaitForEvents({started, inMenu}, 90s)) << games[i].Events() << games[i].Log();

    Game pair[2];
    ASSERT_TRUE(start(pair[0], "pvp", {})) << pair[0].Log();
    ASSERT_TRUE(pair[0].WaitForEvents({"\"room_joined\""})) << pair[0].Log();
    ASSERT_TRUE(start(pair[1], "pvp", {})) << pair[1].Log();
    for (Game& game : pair) EXPECT_TRUE(game.WaitForEvents({started}, 120s)) << game.Events() << game.Log();
    EXPECT_TRUE(server.Child().Running()) << server.Log();
}
