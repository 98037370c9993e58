// Two headless games that choose PvP, each on a different knockoff-server node behind one room
// directory on a redis-server of the test's own: the second game's node sends it to the first
// game's room on the other node, and both play the same match.

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/apps/knockoff/DirectoryNodes.h"

using namespace KnockoffTest;
using namespace std::chrono_literals;

using DirectoryGames = DirectoryNodes;

TEST_F(DirectoryGames, GamesOnTwoNodesMeetInOneRoomAndBothLoadTheBallMatch) {
    uint16_t portA = StartNode(0), portB = StartNode(1);
    ASSERT_NE(portA, 0) << Logs();
    ASSERT_NE(portB, 0) << Logs();

    Game ballGame, idleGame;
    auto start = [](Game& game, uint16_t port, const char* bot) {
        return game.Start({"--server", "127.0.0.1:" + std::to_string(port), "--mode", "pvp", "--bot", bot,
                           "--seconds", "300", "--seed", "5"});
    };
    // The first creates the room on node A; only then does the second ask node B for one.
    ASSERT_TRUE(start(ballGame, portA, "ball")) << ballGame.Log();
    ASSERT_TRUE(ballGame.WaitUntil([&] { return JoinedRoom(ballGame).has_value(); }))
        << ballGame.Events() << ballGame.Log() << Logs();
    ASSERT_TRUE(start(idleGame, portB, "idle")) << idleGame.Log();
    ASSERT_TRUE(idleGame.WaitUntil([&] { return JoinedRoom(idleGame).has_value(); }))
        << idleGame.Events() << idleGame.Log() << Logs();
    EXPECT_EQ(*JoinedRoom(idleGame), *JoinedRoom(ballGame)) << "node B sends the second game to the first's room";

    for (Game* game : {&ballGame, &idleGame}) {
        EXPECT_TRUE(game->WaitForEvents({"\"event\":\"room_joined\"", "\"event\":\"scene_loaded\",\"scene\":\"Pvp\"",
                                         "\"event\":\"match_started\",\"scene\":\"Pvp\",\"players\":2"}))
            << game->Events() << game->Log() << Logs();
    }
}
