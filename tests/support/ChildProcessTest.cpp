// The child-process helper the process tests stand on: what it reports about a child must be
// true, or those tests pass or fail for the wrong reason.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/ChildProcess.h"

namespace Testing {
namespace {

using namespace std::chrono_literals;
using Stream = ChildProcess::Stream;

// What one script must leave behind. For a death by signal, code is -1, the default that Status
// keeps.
struct ShellCase {
    const char* script;
    std::vector<std::string> out, err;
    int code;
    int signal;
};

TEST(ChildProcess, ReportsTheOutputAndTheEndOfAShellScript) {
    const ShellCase cases[] = {
        {"echo one; echo two", {"one", "two"}, {}, 0, 0},
        {"echo out; echo err >&2; exit 3", {"out"}, {"err"}, 3, 0},
        {"printf 'whole\\npart'", {"whole"}, {}, 0, 0},  // a line without its newline is not complete
        {"echo before; kill -TERM $$", {"before"}, {}, -1, SIGTERM},
    };
    for (const ShellCase& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child;
        ASSERT_TRUE(child.Spawn("/bin/sh", {"-c", c.script})) << child.Error();
        // Waiting first means the output is final when it is compared below.
        auto status = child.Wait();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->code, c.code);
        EXPECT_EQ(status->signal, c.signal);
        EXPECT_EQ(status->Exited(), c.signal == 0);
        EXPECT_EQ(child.Lines(Stream::Out), c.out);
        EXPECT_EQ(child.Lines(Stream::Err), c.err);
        // Wait has already reaped the child, so this also checks that asking again is harmless.
        EXPECT_FALSE(child.Running());
    }
}

TEST(ChildProcess, PassesTheEnvironmentWithOverrides) {
    // One name is set to pass through unchanged and one to be replaced; the third exists only in
    // the list given to Spawn.
    ASSERT_EQ(setenv("KNOCKOFF_CHILD_INHERITED", "parent", 1), 0);
    ASSERT_EQ(setenv("KNOCKOFF_CHILD_REPLACED", "parent", 1), 0);
    ChildProcess child;
    ASSERT_TRUE(child.Spawn("/bin/sh", {"-c", "echo $KNOCKOFF_CHILD_INHERITED $KNOCKOFF_CHILD_REPLACED $KNOCKOFF_CHILD_NEW"},
                            {{"KNOCKOFF_CHILD_REPLACED", "child"}, {"KNOCKOFF_CHILD_NEW", "new"}}));
    ASSERT_TRUE(child.Wait());
    EXPECT_EQ(child.Lines(), std::vector<std::string>{"parent child new"});
    // Taken out again so that tests later in this process, and their children, do not inherit
    // them.
    unsetenv("KNOCKOFF_CHILD_INHERITED");
    unsetenv("KNOCKOFF_CHILD_REPLACED");
}

TEST(ChildProcess, AMissingExecutableIsAFailedSpawn) {
    ChildProcess child;
    // The fork works and the exec fails, so this exercises the report through the pipe. Spawn
    // reaps that child itself, which is why Running is false below.
    EXPECT_FALSE(child.Spawn("/nonexistent/knockoff-no-such-program"));
    EXPECT_NE(child.Error().find("knockoff-no-such-program"), std::string::npos) << child.Error();
    EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, WaitsForLinesAndGivesUpWhenTheChildEndsWithoutThem) {
    ChildProcess child;
    ASSERT_TRUE(child.Spawn("/bin/sh", {"-c", "sleep 0.2; echo listening on 127.0.0.1:4242; sleep 0.2; echo done"}));
    auto groups = child.WaitForMatch(std::regex("listening on [^:]+:(\\d+)"));
    ASSERT_TRUE(groups);
    // Group 1 is the number after the colon; group 0 would be the whole matched text.
    EXPECT_EQ((*groups)[1], "4242");
    // Counts from the start of the stream, so the line already matched is one of the two.
    EXPECT_TRUE(child.WaitForLines(2));

    // The child is gone: the waits answer at once instead of at their (long) deadline.
    ASSERT_TRUE(child.Wait());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.WaitForLine([](const std::string& l) { return l == "never"; }, 120s));
    EXPECT_FALSE(child.WaitForLines(3, 120s));
    // The limit is half the 120 s given to the waits, so a wait that ran to its deadline would
    // fail here, while a slow machine has plenty of room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

// A condition on a file the child writes: seen while it runs, seen when the child wrote it just
// before it ended, and given up on at once once the child has ended without it.
TEST(ChildProcess, WaitsForAConditionOnWhatTheChildWrote) {
    // In turn: the file appears while the child runs on, the file is written just before the child
    // ends, and no file is written at all.
    struct Case {
        const char* script;  // FLAG is a file in the child's folder
        bool holds;
    } cases[] = {
        {"sleep 0.2; echo ready > \"$FLAG\"; exec sleep 600", true},
        {"echo ready > \"$FLAG\"", true},
        {"exit 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess child;
        // The folder exists from construction, so the path can be handed to the script before the
        // child starts.
        std::string flag = child.Directory() + "/flag";
        ASSERT_TRUE(child.Spawn("/bin/sh", {"-c", c.script}, {{"FLAG", flag}})) << child.Error();
        auto start = std::chrono::steady_clock::now();
        // The shell creates the file before echo fills it, so existence alone could be seen too
        // early.
        EXPECT_EQ(child.WaitUntil([&] { return std::filesystem::exists(flag) && std::filesystem::file_size(flag) > 0; },
                                  120s),
                  c.holds);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    }
}

TEST(ChildProcess, ADeadlinePassesWhileTheChildRuns) {
    ChildProcess child;
    // exec replaces the shell with sleep, so the signal sent further down reaches the sleeping
    // process and not a shell in front of it.
    ASSERT_TRUE(child.Spawn("/bin/sh", {"-c", "exec sleep 600"}));
    // All three waits must give up after their 50 ms and leave the child alive, which the Running
    // check then confirms.
    EXPECT_FALSE(child.Wait(50ms));
    EXPECT_FALSE(child.WaitForLines(1, 50ms));
    EXPECT_FALSE(child.WaitUntil([] { return false; }, 50ms));
    EXPECT_TRUE(child.Running());
    EXPECT_GE(child.Threads(), 1);
    EXPECT_GE(child.CpuSeconds(), 0);
    auto status = child.Stop(SIGTERM);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->KilledBy(SIGTERM));
    // Stop has reaped the child and m_pid is -1, so the answer is -1 without a look at /proc.
    EXPECT_LT(child.CpuSeconds(), 0) << "no figures of a child that is gone";
}

TEST(ChildProcess, DestructionKillsTheChildAndRemovesItsFolder) {
    pid_t pid;
    std::string folder;
    {
        ChildProcess child;
        ASSERT_TRUE(child.Spawn("/bin/sh", {"-c", "exec sleep 600"}));
        pid = child.Pid();
        folder = child.Directory();
        ASSERT_TRUE(std::filesystem::is_directory(folder));
    }
    // Signal 0 delivers nothing and tests whether the process exists. A killed child that nobody
    // reaped would still exist, so ESRCH proves both steps.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the child was killed and reaped";
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ChildProcess, AForkedBodyEndsWithItsReturnValue) {
    ChildProcess child;
    // The 7 travels through _exit and waitpid back into the status, and the line arrives through
    // the redirected stdout.
    ASSERT_TRUE(child.Fork([] {
        ChildProcess::WriteLine("from the body");
        return 7;
    }));
    auto status = child.Wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 7);
    EXPECT_EQ(child.Lines(), std::vector<std::string>{"from the body"});
}

TEST(ChildProcess, AKilledChildKeepsEveryNumberItReported) {
    KilledChild killed = ForkAndKill(
        [] {
            // Never returns, so the kill lands at some point in the middle of reporting.
            for (int i = 0;; ++i) Report(i);
        },
        100);
    EXPECT_TRUE(killed.killedBySignal);
    ASSERT_GE(killed.reports.size(), 100u);
    // The numbers count up from 0 without a gap, so a lost, repeated or torn line would break the
    // match with the index.
    for (size_t i = 0; i < killed.reports.size(); ++i) ASSERT_EQ(killed.reports[i], int(i));

    // The child exits before reporting anything. The wait for one line stops when it sees that,
    // and Kill returns the stored status with code 5 instead of a SIGKILL.
    KilledChild ended = ForkAndKill([] { _exit(5); }, 1);
    EXPECT_FALSE(ended.killedBySignal) << "it had ended on its own";
    EXPECT_TRUE(ended.reports.empty());
}

}  // namespace
}  // namespace Testing
