// One game alone on its embedded room server plays a battle royale against four bots of its
// own: --mode royale --bots fill, headless, as a player would start it. It stops once the bots
// are seen playing; a royale played to its end across processes is RoyaleProcesses' to show.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>

#include "GameProcess.h"

using namespace KnockoffTest;
using namespace std::chrono_literals;

TEST(RoyaleWithBotsProcess, OneGameFillsItsRoyaleWithBotsThatPlayItAndShutDownWithTheGame) {
    Game game;
    ASSERT_TRUE(game.Start({"--mode", "royale", "--bots", "fill", "--port", "0", "--seconds", "600", "--seed", "7"}))
        << game.Log();
    ASSERT_TRUE(game.WaitForEvents({"\"event\":\"room_joined\"", "\"event\":\"match_started\""}, 60s))
        << game.Events() << game.Log();
    // The room's name is the server's: random, so only its players know it.
    static const std::regex joined(
        "\"event\":\"room_joined\",\"room\":\"room-[0-9a-f]{32}\",\"players\":1,\"capacity\":5,\"host\":true");
    EXPECT_TRUE(std::regex_search(game.Events(), joined)) << game.Events();
    EXPECT_TRUE(game.EventsInOrder({"\"event\":\"room_joined\",",
                                    "\"event\":\"match_started\",\"scene\":\"BattleRoyale\",\"players\":5}"}))
        << game.Events();
    ASSERT_TRUE(game.WaitForEvents({"\"event\":\"match_started\"", "\"event\":\"limb_detached\""}, 240s))
        << game.Events() << game.Log();

    // Five figures, one per seat, only the game's own one local; the bots write no event lines.
    static const std::regex spawned("\"actor\":(\\d+),\"event\":\"player_spawned\",[^\\n]*\"owner\":(\\d+)");
    std::string events = game.Events();
    std::set<std::string> owners, writers;
    for (std::sregex_iterator it(events.begin(), events.end(), spawned), end; it != end; ++it) {
        writers.insert((*it)[1].str());
        owners.insert((*it)[2].str());
    }
    EXPECT_EQ(owners, (std::set<std::string>{"1", "2", "3", "4", "5"})) << events;
    EXPECT_EQ(writers, std::set<std::string>{"1"}) << "only the game's own participant writes events";

    EXPECT_EQ(game.Stop(), 0) << game.Log();
    std::string log = game.Log();
    for (int bot = 1; bot <= 4; ++bot)
        EXPECT_NE(log.find("bot " + std::to_string(bot) + " shut down with the game"), std::string::npos) << log;
    EXPECT_EQ(log.find("it quits"), std::string::npos) << log;
}
