#pragma once
// Runs a body in a forked child that reports progress through a pipe, and kills it with SIGKILL
// once the parent has seen enough. The child never returns into the test runner.

#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Engine::Testing {

// Child side: hands one progress number to the parent.
inline void Report(int fd, int value) {
    if (write(fd, &value, sizeof value) != sizeof value) _exit(3);
}

struct KilledChild {
    std::vector<int> reports;  // every number the child reported before it died
    bool killedBySignal = false;
};

// BODY runs in the child with the pipe's write end; it may loop forever. The parent reads
// reports until STOP_AFTER arrived, kills the child, then drains what was already in the pipe.
inline KilledChild RunChildAndKill(const std::function<void(int fd)>& body, int stopAfter) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        for (;;) pause();  // wait for the kill
    }
    close(fds[1]);
    KilledChild result;
    int value;
    while (int(result.reports.size()) < stopAfter && read(fds[0], &value, sizeof value) == sizeof value)
        result.reports.push_back(value);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(fds[0], &value, sizeof value) == sizeof value) result.reports.push_back(value);
    close(fds[0]);
    result.killedBySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return result;
}

}  // namespace Engine::Testing
