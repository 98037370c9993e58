#pragma once
// The main-thread queue of a runtime: work posted from any thread runs on the runtime's thread
// during its frame (routines-and-continuations step), and real-time timers fire there too.
// It also keeps the coroutines suspended until posted work resumes them, so that a runtime that
// ends first destroys their frames instead of leaking them.

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Clock.h"

namespace Engine {

class DispatchQueue;

// A coroutine frame suspended until work posted to its queue resumes it. Resume and Destroy both
// run on the queue's main thread; whichever comes first wins and the other does nothing, so a
// resumption posted after the runtime destroyed the frame is harmless.
class SuspendedCoroutine {
public:
    SuspendedCoroutine(std::coroutine_handle<> handle, std::weak_ptr<DispatchQueue> queue)
        : m_handle(handle.address()), m_queue(std::move(queue)) {}
    SuspendedCoroutine(const SuspendedCoroutine&) = delete;
    SuspendedCoroutine& operator=(const SuspendedCoroutine&) = delete;

    void Resume();
    void Destroy();

private:
    std::atomic<void*> m_handle;  // null once resumed or destroyed
    std::weak_ptr<DispatchQueue> m_queue;
};

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    explicit DispatchQueue(RealClock clock) : m_clock(std::move(clock)) {}

    // Thread-safe.
    void Post(std::function<void()> work);
    void PostAfter(double realSeconds, std::function<void()> work);

    // Runs what is due, on the calling (main) thread. Work posted while draining runs too, up to
    // a bound so a self-reposting job cannot hold the frame forever. Returns jobs run.
    int Drain();
    bool HasPending() const;

    // Keeps `handle` until it is resumed through the returned record or destroyed with
    // DestroySuspended(). The queue must be owned by a shared_ptr.
    std::shared_ptr<SuspendedCoroutine> Suspend(std::coroutine_handle<> handle);
    // Destroys every frame still suspended here, without resuming it: for a runtime that ends.
    void DestroySuspended();
    size_t SuspendedCount() const;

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
    std::unordered_map<const SuspendedCoroutine*, std::shared_ptr<SuspendedCoroutine>> m_suspended;

    friend class SuspendedCoroutine;
    std::shared_ptr<SuspendedCoroutine> Forget(const SuspendedCoroutine* suspended);
};

}  // namespace Engine
