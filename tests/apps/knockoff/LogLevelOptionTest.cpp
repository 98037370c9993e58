// --log-level on the two programs, run as a person runs them.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

RunResult RunProgram(const std::string& program, const std::string& arguments) {
    RunResult result;
    std::string command = "'" + program + "' " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
    int status = pclose(pipe);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string DataDir() {
    return (std::filesystem::temp_directory_path() / ("knockoff-log-level-" + std::to_string(getpid()))).string();
}

}  // namespace

TEST(LogLevelOption, ABadLevelIsAClearErrorOfEitherProgram) {
    for (const char* program : {KNOCKOFF_GAME_PROGRAM, KNOCKOFF_SERVER_PROGRAM}) {
        for (const char* level : {"loud", "Info", "exception", "''"}) {
            SCOPED_TRACE(std::string(program) + " --log-level " + level);
            RunResult run = RunProgram(program, std::string("--log-level ") + level);
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.output.find("--log-level"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("{error,warning,info,debug}"), std::string::npos) << run.output;
        }
    }
}

// The lines checked are written while the game sets up, before its first frame.
TEST(LogLevelOption, TheGameConsoleShowsTheChosenLevelAndUp) {
    struct Case {
        std::string option;
        std::vector<std::string> shown, hidden;
    };
    const std::string data = "[info] Data in ", content = "[debug] Content from ";
    const Case cases[] = {
        {"", {data}, {content}},
        {"--log-level info", {data}, {content}},
        {"--log-level debug", {data, content}, {}},
        {"--log-level warning", {}, {data, content}},
        {"--log-level error", {}, {data, content}},
    };
    const std::string dataDir = DataDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        RunResult run = RunProgram(KNOCKOFF_GAME_PROGRAM, "--headless --scene Sandbox --seconds 0.1 --data-dir '" + dataDir +
                                                       "' " + c.option);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& line : c.shown) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        for (const std::string& line : c.hidden) EXPECT_EQ(run.output.find(line), std::string::npos) << run.output;
    }
    std::filesystem::remove_all(dataDir);
}
