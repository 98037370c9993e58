#pragma once
// A child process for tests and benchmarks: an executable spawned with arguments and environment,
// or a function run in a forked copy of this process. Its stdout and stderr go to files in a
// scratch folder of its own (a full pipe can never stall it), read back as lines; every wait has
// a deadline. The child is killed and reaped, and its folder removed, on destruction.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Testing {

class ChildProcess {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;
    enum class Stream { Out, Err };

    // How the child ended: its exit code, or the signal that ended it.
    struct Status {
        int code = -1;
        int signal = 0;

        bool Exited() const { return signal == 0; }
        bool KilledBy(int sig) const { return signal == sig; }
    };

    // Generous by default: a loaded machine running the whole suite in parallel is slow.
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{std::chrono::seconds(60)};

    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts EXECUTABLE with ARGS (argv[0] is the executable) in this process's environment plus
    // ENV (a name given there replaces the inherited value). False, with Error() set, on failure.
    bool Spawn(const std::string& executable, const std::vector<std::string>& args = {}, const Env& env = {});
    // Runs BODY in a forked child; its return value is the exit code. The child never returns
    // into the caller (no test runner, no exit handlers run twice).
    bool Fork(const std::function<int()>& body);
    // For a forked body: one line to its stdout at once, unbuffered, so the parent sees every
    // line written before a kill (a child that cannot write exits).
    static void WriteLine(const std::string& line);

    const std::string& Error() const { return m_error; }
    pid_t Pid() const { return m_pid; }
    // A folder for the child's files (data, event logs), removed with this object.
    const std::string& Directory() const { return m_dir; }

    // Everything the child wrote to STREAM so far.
    std::string Text(Stream stream = Stream::Out) const;
    // The complete (newline-terminated) lines the child wrote to STREAM so far.
    std::vector<std::string> Lines(Stream stream = Stream::Out) const;
    // Both streams, labelled, for failure messages.
    std::string Transcript() const;

    // Waits until CONDITION (on what the child wrote: its lines, its files) holds; false at the
    // deadline or when the child has ended without it holding.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Waits until at least COUNT complete lines are on STREAM; false at the deadline or when the
    // child has ended with fewer.
    bool WaitForLines(size_t count, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT, Stream stream = Stream::Out);
    // The first line on STREAM that MATCH accepts, waiting for it; none at the deadline or when
    // the child has ended without writing one.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout = DEFAULT_TIMEOUT,
                                           Stream stream = Stream::Out);
    // The capture groups (group 0 is the whole match) of the first line on STREAM that PATTERN
    // is found in, waiting for it.
    std::optional<std::vector<std::string>> WaitForMatch(const std::regex& pattern,
                                                         std::chrono::milliseconds timeout = DEFAULT_TIMEOUT,
                                                         Stream stream = Stream::Out);

    // Whether the child still runs (reaps it when it has ended).
    bool Running();
    // Waits for the child to end; none when it still runs at the deadline.
    std::optional<Status> Wait(std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // Sends SIGNAL and waits for the child to end.
    std::optional<Status> Stop(int signal, std::chrono::milliseconds timeout = DEFAULT_TIMEOUT);
    // SIGKILL, then reaps it. The status of a child that had already ended stays as it was.
    Status Kill();
    // How it ended, once it has.
    std::optional<Status> Ended() const { return m_status; }

    // User plus system CPU seconds the running child has used; negative once it is gone.
    double CpuSeconds() const;
    // The running child's thread count; -1 once it is gone.
    int Threads() const;

private:
    std::string StreamPath(Stream stream) const;
    bool Prepare();
    bool Reap(bool block);

    pid_t m_pid = -1;
    std::optional<Status> m_status;
    std::string m_dir;
    std::string m_error;
};

// A forked child that reports numbers and is killed with SIGKILL at a chosen moment: what a
// flush or a save promises is checked against it.
struct KilledChild {
    std::vector<int> reports;     // every number the child reported before it died
    bool killedBySignal = false;  // the kill ended it (it had not ended on its own)
    std::string transcript;       // its output, for failure messages
};

// Reports one number from a child of ForkAndKill.
inline void Report(int value) { ChildProcess::WriteLine(std::to_string(value)); }

// Runs BODY in a forked child (it may loop forever; if it returns, the child waits for the kill).
// Once the child has reported STOP_AFTER numbers, and EXTRA_DELAY later, it is killed.
KilledChild ForkAndKill(const std::function<void()>& body, size_t stopAfter,
                        std::chrono::microseconds extraDelay = std::chrono::microseconds(0));

}  // namespace Testing
