#pragma once
// The main-thread queue of a runtime: work posted from any thread runs on the runtime's thread
// during its frame (routines-and-continuations step), and real-time timers fire there too.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime/Clock.h"

namespace Engine {

class DispatchQueue {
public:
    explicit DispatchQueue(RealClock clock) : m_clock(std::move(clock)) {}

    // Thread-safe.
    void Post(std::function<void()> work);
    void PostAfter(double realSeconds, std::function<void()> work);

    // Runs what is due, on the calling (main) thread. Work posted while draining runs too, up to
    // a bound so a self-reposting job cannot hold the frame forever. Returns jobs run.
    int Drain();
    bool HasPending() const;

    void SetClock(RealClock clock);
    double Now() const;

    // The queue of the runtime running on this thread, if any.
    static std::shared_ptr<DispatchQueue> Current();
    static void SetCurrent(std::weak_ptr<DispatchQueue> queue);

private:
    struct Timer {
        double due;
        uint64_t order;
        std::function<void()> work;
    };

    mutable std::mutex m_mutex;
    RealClock m_clock;
    std::vector<std::function<void()>> m_ready;
    std::vector<Timer> m_timers;
    uint64_t m_timerOrder = 0;
};

}  // namespace Engine
