// --log-level on the two programs, run as a person runs them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace {

using ::Testing::ChildProcess;

struct RunResult {
    bool exited = false;  // it ended by itself in time (not by a signal, not at the deadline)
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs PROGRAM with ARGS to its end; with OWN_DATA, a --data-dir in the child's own folder.
RunResult RunProgram(const std::string& program, std::vector<std::string> args, bool ownData = false) {
    ChildProcess child;
    if (ownData) args.insert(args.end(), {"--data-dir", child.Directory() + "/data"});
    RunResult result;
    if (!child.Spawn(program, args)) {
        result.output = child.Error();
        return result;
    }
    auto status = child.Wait();
    result.exited = status && status->Exited();
    result.exitCode = result.exited ? status->code : -1;
    result.output = child.Text(ChildProcess::Stream::Out) + child.Text(ChildProcess::Stream::Err);
    return result;
}

}  // namespace

TEST(LogLevelOption, ABadLevelIsAClearErrorOfEitherProgram) {
    for (const char* program : {KNOCKOFF_GAME_PROGRAM, KNOCKOFF_SERVER_PROGRAM}) {
        for (const char* level : {"loud", "Info", "exception", ""}) {
            SCOPED_TRACE(std::string(program) + " --log-level '" + level + "'");
            RunResult run = RunProgram(program, {"--log-level", level});
            EXPECT_TRUE(run.exited) << run.output;
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.output.find("--log-level"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("{error,warning,info,debug}"), std::string::npos) << run.output;
        }
    }
}

// The lines checked are written while the game sets up, before its first frame.
TEST(LogLevelOption, TheGameConsoleShowsTheChosenLevelAndUp) {
    struct Case {
        std::vector<std::string> option;
        std::vector<std::string> shown, hidden;
    };
    const std::string data = "[info] Data in ", content = "[debug] Content from ";
    const Case cases[] = {
        {{}, {data}, {content}},
        {{"--log-level", "info"}, {data}, {content}},
        {{"--log-level", "debug"}, {data, content}, {}},
        {{"--log-level", "warning"}, {}, {data, content}},
        {{"--log-level", "error"}, {}, {data, content}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--scene", "Sandbox", "--seconds", "0.1"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        SCOPED_TRACE(c.option.empty() ? "no --log-level" : c.option[1]);
        RunResult run = RunProgram(KNOCKOFF_GAME_PROGRAM, args, true);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& line : c.shown) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        for (const std::string& line : c.hidden) EXPECT_EQ(run.output.find(line), std::string::npos) << run.output;
    }
}
