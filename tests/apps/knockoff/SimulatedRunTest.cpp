// --simulated: a room played in the process on simulated time is the same match every time its
// seed is the same, and a different match for another seed; and what it does not go with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameProcess.h"

namespace {

using namespace KnockoffTest;

// The event lines of one simulated royale of the local figure and four bots, to its end.
std::string PlayRoyale(unsigned seed) {
    Game game;
    EXPECT_TRUE(game.Start({"--simulated", "--mode", "royale", "--bots", "fill", "--bot", "auto", "--seed",
                            std::to_string(seed), "--until", "game_ended", "--seconds", "600"}));
    EXPECT_EQ(game.Wait(), 0) << game.Log();
    return game.Events();
}

TEST(SimulatedRun, OneSeedPlaysTheSameRoyaleTwiceAndAnotherSeedAnother) {
    std::string first = PlayRoyale(7);
    ASSERT_NE(first.find("\"event\":\"match_started\""), std::string::npos) << first;
    ASSERT_NE(first.find("\"event\":\"game_ended\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"event\":\"player_death\""), std::string::npos) << first;
    EXPECT_EQ(PlayRoyale(7), first);
    EXPECT_NE(PlayRoyale(8), first);
}

TEST(SimulatedRun, ItNeedsHeadlessAndAModeAndNoServer) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--simulated"}, "--simulated requires --mode"},
        {{"--simulated", "--mode", "pvp", "--server", "127.0.0.1:7350"}, "--server excludes --simulated"},
        {{"--simulated", "--mode", "pvp", "--port", "0"}, "--port excludes --simulated"},
        {{"--mode", "pvp", "--bots", "fill", "--bot-skill", "expert"}, "--bot-skill: expert not in {easy,normal,hard}"},
    };
    for (const Case& c : cases) {
        Game game;
        ASSERT_TRUE(game.Start(c.args));
        EXPECT_NE(game.Wait(), 0) << c.says;
        EXPECT_NE(game.Log().find(c.says), std::string::npos) << game.Log();
    }
}

}  // namespace
