// What the program says and how it exits when a run cannot do what its command line asks.

#include <gtest/gtest.h>

#include <regex>

#include "GameProcess.h"

namespace {

using namespace KnockoffTest;

TEST(CommandLine, ARunThatCannotDoWhatItWasAskedSaysWhyAndExitsNonZero) {
    struct Case {
        std::vector<std::string> args;  // "DIR" stands for the process's own folder
        bool succeeds;
        std::string says;
    } cases[] = {
        {{"--seconds", "0"}, false, "--seconds: '0' is not in range (seconds above 0, up to 1000000000)"},
        {{"--seconds", "-2.5"}, false, "--seconds: '-2.5' is not in range (seconds above 0, up to 1000000000)"},
        {{"--seconds", "1e39"}, false, "--seconds: '1e39' is not in range (seconds above 0, up to 1000000000)"},
        {{"--after", "-1"}, false, "--after: '-1' is not in range (seconds from 0, up to 1000000000)"},
        // Text that is no number says so, whatever the option's range.
        {{"--seconds", "abc"}, false, "--seconds: 'abc' is not a number"},
        {{"--seconds", "nan"}, false, "--seconds: 'nan' is not a number"},
        {{"--after", "soon"}, false, "--after: 'soon' is not a number"},
        {{"--port", "abc"}, false, "--port: 'abc' is not a number"},
        {{"--port", "70000"}, false, "--port: '70000' is not in range (0 to 65535)"},
        {{"--port", "1.5"}, false, "--port: '1.5' is not a whole number"},
        {{"--seed", "x1"}, false, "--seed: 'x1' is not a number"},
        {{"--seed", "-1"}, false, "--seed: '-1' is not in range (0 to 4294967295)"},
        {{"--mode", "pvp", "--start-with", "many"}, false, "--start-with: 'many' is not a number"},
        {{"--mode", "pvp", "--start-with", "1"}, false, "--start-with: '1' is not in range (2 to 255)"},
        {{"--screenshot", "DIR/no-such-folder/menu.png", "--after", "0.2"}, false,
         "Screenshot 'DIR/no-such-folder/menu.png' could not be written: No such file or directory"},
        {{"--screenshot", "DIR/menu.png", "--after", "30", "--seconds", "0.3"}, false,
         "the run ended before the screenshot 'DIR/menu.png' was due"},
        {{"--screenshot", "DIR/menu.png", "--after", "0.2"}, true, "Screenshot written to DIR/menu.png"},
        {{"--mode", "royale", "--bots", "5"}, false, "--bots 5: a royale room seats 5, so 1 to 4 bots can join (or fill)"},
        {{"--mode", "pvp", "--bots", "0"}, false, "--bots 0: a pvp room seats 2, so 1 bot can join (or fill)"},
        {{"--mode", "practice", "--bots", "fill"}, false, "--bots: a practice room seats 1: there is no seat for a bot"},
        {{"--mode", "fighting", "--bots", "two"}, false, "--bots: 'two' is neither a number of bots nor fill"},
        {{"--mode", "royale", "--bots", "-1"}, false, "--bots: '-1' is neither a number of bots nor fill"},
        {{"--bots", "2"}, false, "--bots needs a --mode (or --private, --join) whose room they join"},
        {{"--join", "K7PQ-2MX0"}, false, "--join 'K7PQ-2MX0': A code has 8 letters and digits, such as K7PQ-2MXD"},
        {{"--nickname", "   "}, false, "--nickname: A nickname needs at least one letter"},
        {{"--private", "royale", "--mode", "pvp"}, false, "--mode excludes --private"},
        // A run without --seconds that ends on its own: the event it waits for came.
        {{"--scene", "Sandbox", "--bot", "hazard", "--until", "limb_detached"}, true, "Knockoff ran"},
        {{"--scene", "Sandbox", "--mode", "royale", "--bots", "1"}, false, "--scene excludes --bots"},
        {{"--analytics-endpoint", "ftp://127.0.0.1/2/httpapi"}, false,
         "the upload endpoint is not usable (the scheme 'ftp' is neither http nor https)"},
    };
    static const std::regex longNumber("[0-9]{20}");
    for (const Case& c : cases) {
        Game game;
        std::vector<std::string> args = {"--port", "0"};  // never the usual port, in parallel runs
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        for (const std::string& a : c.args) args.push_back(std::regex_replace(a, std::regex("DIR"), game.Dir()));
        ASSERT_TRUE(game.Start(args));
        int code = game.Wait();
        std::string log = game.Log();
        std::string says = std::regex_replace(c.says, std::regex("DIR"), game.Dir());
        if (c.succeeds) EXPECT_EQ(code, 0) << label << log;
        else EXPECT_GT(code, 0) << label << log;
        EXPECT_NE(log.find(says), std::string::npos) << label << "\n" << log;
        EXPECT_FALSE(std::regex_search(log, longNumber)) << label << log;
    }
}

}  // namespace
