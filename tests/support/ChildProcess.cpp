/*
 * Starts a child with fork, and execve for Spawn, sends its output to two files in a temporary
 * folder and lets the parent poll those files. A positive m_pid means a child not yet reaped; Reap
 * is the one place that collects it, storing m_status and resetting m_pid. The waits are built on
 * PollUntil and Running, so waiting also reaps. An object can start another child once the last
 * one has been reaped. It relies on Linux features: prctl's parent-death signal and /proc.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sstream>
#include <thread>

extern char** environ;

namespace Testing {

namespace {

using Clock = std::chrono::steady_clock;

// A file that is missing or cannot be opened reads as empty, which covers a child that has not
// opened its output yet and a /proc entry that has gone.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Complete lines only: a line the child is still writing is not there yet.
std::vector<std::string> CompleteLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "whole\npart" gives just "whole", and an empty line between two newlines is kept as an empty
    // string.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Polls CONDITION until it holds or the deadline passes; short sleeps first, so a fast child is
// seen at once, longer ones later, so a slow one costs little.
bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is tested before the clock, so it runs at least once even with a zero timeout,
    // and once more after the last sleep. Pauses double from 0.2 ms to 12.8 ms and then stay at 20
    // ms, so a wait may overrun its deadline by about one pause.
    auto deadline = Clock::now() + timeout;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

// The unset half keeps its default: a normal exit leaves signal at 0, a death by signal leaves
// code at -1.
ChildProcess::Status StatusOf(int raw) {
    ChildProcess::Status status;
    if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

// The child side between fork and exec or body: only async-signal-safe calls. The child dies
// with the thread that started it, so a test runner killed at its timeout leaves no orphans.
void BecomeChild(pid_t parent, const char* outPath, const char* errPath) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal will never come; a changed
    // parent id reveals that case.
    if (getppid() != parent) _exit(127);
    // Truncating drops what an earlier child of the same object wrote. Appending makes every write
    // land at the current end of the file.
    int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    int err = open(errPath, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    close(out);
    close(err);
}

}  // namespace

ChildProcess::ChildProcess() {
    std::string base = std::filesystem::temp_directory_path().string() + "/knockoff-child-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    // If it fails, m_dir stays empty and Prepare refuses every start, keeping this error.
    std::vector<char> pattern(base.begin(), base.end());
    pattern.push_back('\0');
    if (mkdtemp(pattern.data())) m_dir = pattern.data();
    else m_error = std::string("no scratch folder: ") + std::strerror(errno);
}

ChildProcess::~ChildProcess() {
    // The child goes first, so that it cannot write into the folder while it is being removed. The
    // error code keeps a failed removal from throwing out of the destructor.
    Kill();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

std::string ChildProcess::StreamPath(Stream stream) const {
    return m_dir + (stream == Stream::Out ? "/stdout.txt" : "/stderr.txt");
}

bool ChildProcess::Prepare() {
    if (m_dir.empty()) return false;
    // A child that has ended but was not yet reaped counts as running here; Running, Wait or Kill
    // clears it.
    if (m_pid > 0) {
        m_error = "a child is already running";
        return false;
    }
    m_status.reset();
    m_error.clear();
    // Nothing this process buffered may be written a second time by the child.
    std::fflush(nullptr);
    return true;
}

bool ChildProcess::Spawn(const std::string& executable, const std::vector<std::string>& args, const Env& env) {
    if (!Prepare()) return false;
    // Everything that allocates is done before the fork, because the child may not allocate
    // between fork and exec.
    std::vector<std::string> argStore = {executable};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::set<std::string> replaced;
    std::vector<std::string> envStore;
    for (const auto& [name, value] : env) {
        replaced.insert(name);
        envStore.push_back(name + "=" + value);
    }
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // The name ends at the first '=', so "A=B=C" is compared as "A". Inherited entries named
        // in ENV are left out, as they are already in envStore with their new value.
        if (!replaced.count(text.substr(0, text.find('=')))) envStore.push_back(std::move(text));
    }
    // These point into argStore and envStore, so both must be complete by now: growing them later
    // could move the strings. execve needs the closing null pointers.
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string outPath = StreamPath(Stream::Out), errPath = StreamPath(Stream::Err);

    // The exec's failure comes back through a pipe that a successful exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        BecomeChild(parent, outPath.c_str(), errPath.c_str());
        // execve does no PATH search, so EXECUTABLE must be a path. It returns only on failure.
        execve(argv[0], argv.data(), envp.data());
        // Saved before write, which may change errno.
        int error = errno;
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        // _exit skips exit handlers and stdio buffers, which belong to the parent.
        _exit(127);
    }
    // The read below ends when the last write end closes. Left open here, the parent's own copy
    // would make it wait forever after a successful exec.
    close(report[1]);
    m_pid = pid;
    int error = 0;
    ssize_t got;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // Zero bytes mean the exec went through; a full int is its errno. The child is then about to
    // exit with 127, so the blocking Reap is short and leaves m_pid free for another start.
    if (got == sizeof error) {
        Reap(true);
        m_error = executable + ": " + std::strerror(error);
        return false;
    }
    return true;
}

bool ChildProcess::Fork(const std::function<int()>& body) {
    if (!Prepare()) return false;
    std::string outPath = StreamPath(Stream::Out), errPath = StreamPath(Stream::Err);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        BecomeChild(parent, outPath.c_str(), errPath.c_str());
        // Kept when BODY throws. With 126 from WriteLine and 127 from BecomeChild, it tells the
        // helper's own failures apart, so a body should avoid returning these codes.
        int code = 125;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        } catch (...) {
        }
        // _exit does not flush stdio, so what BODY printed would be lost without this. The exit
        // code keeps its low 8 bits: a return of 256 is seen as 0.
        std::fflush(nullptr);
        _exit(code);
    }
    m_pid = pid;
    return true;
}

void ChildProcess::WriteLine(const std::string& line) {
    std::string text = line + "\n";
    // write may take part of the text or be interrupted, so the loop carries on from what was
    // accepted. A failure ends the whole process, which is why this belongs in a forked body.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(126);
        done += size_t(n);
    }
}

std::string ChildProcess::Text(Stream stream) const {
    // Without a folder the path would be "/stdout.txt" in the root directory.
    return m_dir.empty() ? std::string() : ReadFile(StreamPath(stream));
}

std::vector<std::string> ChildProcess::Lines(Stream stream) const { return CompleteLines(Text(stream)); }

std::string ChildProcess::Transcript() const {
    return "--- stdout of the child ---\n" + Text(Stream::Out) + "--- stderr of the child ---\n" + Text(Stream::Err);
}

bool ChildProcess::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    bool held = false;
    // PollUntil also stops with true when the child has ended, so its result is ignored and held
    // carries the answer. With no child at all, the condition is checked once.
    PollUntil(
        [&] {
            // Checked after the child, so what it wrote just before it ended still counts.
            bool ended = !Running();
            held = condition();
            return held || ended;
        },
        timeout);
    return held;
}

bool ChildProcess::WaitForLines(size_t count, std::chrono::milliseconds timeout, Stream stream) {
    return WaitUntil([&] { return Lines(stream).size() >= count; }, timeout);
}

std::optional<std::string> ChildProcess::WaitForLine(const std::function<bool(const std::string&)>& match,
                                                     std::chrono::milliseconds timeout, Stream stream) {
    std::optional<std::string> found;
    // Each poll reads the stream again from its start, so MATCH sees earlier lines repeatedly and
    // should answer the same each time.
    WaitUntil(
        [&] {
            for (auto& line : Lines(stream))
                if (match(line)) {
                    found = line;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::optional<std::vector<std::string>> ChildProcess::WaitForMatch(const std::regex& pattern,
                                                                   std::chrono::milliseconds timeout, Stream stream) {
    auto line = WaitForLine([&](const std::string& l) { return std::regex_search(l, pattern); }, timeout, stream);
    if (!line) return std::nullopt;
    std::smatch match;
    // Searched again because the match points into the string it was made from, and the lines seen
    // while waiting are gone; *line outlives it. A group that took no part becomes an empty
    // string. The pattern "port (\d+)" on "port 42" gives {"port 42", "42"}.
    std::regex_search(*line, match, pattern);
    std::vector<std::string> groups;
    for (const auto& group : match) groups.push_back(group.str());
    return groups;
}

// True when no child is left to wait for, false while it still runs, which can happen only without
// BLOCK.
bool ChildProcess::Reap(bool block) {
    if (m_pid <= 0) return true;
    int raw = 0;
    pid_t got;
    do got = waitpid(m_pid, &raw, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    // If waitpid fails, how the child ended is unknown, and the status is the default with code
    // -1.
    m_status = got == m_pid ? StatusOf(raw) : Status{};
    // The system may reuse the id once the child is reaped, so it must not be signalled or looked
    // up again.
    m_pid = -1;
    return true;
}

bool ChildProcess::Running() { return !Reap(false); }

std::optional<ChildProcess::Status> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    PollUntil([&] { return !Running(); }, timeout);
    // Empty when the child still runs or none was started. For a child reaped earlier it returns
    // the stored status at once.
    return m_status;
}

std::optional<ChildProcess::Status> ChildProcess::Stop(int signal, std::chrono::milliseconds timeout) {
    // A child that ignores or handles SIGNAL may outlive the deadline; the result is then empty
    // and it keeps running.
    if (m_pid > 0) kill(m_pid, signal);
    return Wait(timeout);
}

ChildProcess::Status ChildProcess::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Blocks without a deadline, since a process cannot catch or ignore SIGKILL.
        Reap(true);
    }
    return m_status.value_or(Status{});
}

double ChildProcess::CpuSeconds() const {
    if (m_pid <= 0) return -1;
    std::string text = ReadFile("/proc/" + std::to_string(m_pid) + "/stat");
    // The command name in parentheses may hold spaces: the fields start after the last ')'.
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // Skips ") " so that reading starts at field 3, the state; this is why the loop counts from 3.
    // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a second
    // make 2 seconds.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtod(field.c_str(), nullptr);
        if (i == 15) stime = std::strtod(field.c_str(), nullptr);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

int ChildProcess::Threads() const {
    if (m_pid <= 0) return -1;
    std::istringstream in(ReadFile("/proc/" + std::to_string(m_pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    return -1;
}

KilledChild ForkAndKill(const std::function<void()>& body, size_t stopAfter, std::chrono::microseconds extraDelay) {
    ChildProcess child;
    KilledChild result;
    if (!child.Fork([&] {
            body();
            // Keeps the child alive after BODY returns, so it ends by the kill unless BODY ends
            // the process itself.
            for (;;) pause();
            return 0;
        })) {
        result.transcript = child.Error();
        return result;
    }
    // The result is not needed: if the child ended early or the deadline passed, the reports and
    // killedBySignal show it.
    child.WaitForLines(stopAfter);
    if (extraDelay.count() > 0) std::this_thread::sleep_for(extraDelay);
    ChildProcess::Status status = child.Kill();
    result.killedBySignal = status.KilledBy(SIGKILL);
    // Read after the kill, when the output is final, so reports can hold more than STOP_AFTER
    // numbers.
    for (const std::string& line : child.Lines()) {
        char* end = nullptr;
        long value = std::strtol(line.c_str(), &end, 10);
        // Takes lines that are a number to the last character: "12" counts, "12ab" does not. The
        // empty line needs its own test, because strtol stops at its end too.
        if (!line.empty() && end && *end == '\0') result.reports.push_back(int(value));
    }
    result.transcript = child.Transcript();
    return result;
}

}  // namespace Testing
