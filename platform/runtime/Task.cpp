/*
 * Runs the shared completion state behind tasks, plus a timer task and a first-of-many task.
 * OnDone parks work under the mutex or, if the task is done, runs it at once; Finish stores the
 * outcome, publishes the status, then runs the parked work.
 */
#include "platform/runtime/Task.h"

namespace Engine {
namespace detail {

void TaskStateBase::Run(Continuation& c) {
    if (!c.hasQueue) {
        c.work();
        return;
    }
    if (auto queue = c.queue.lock()) queue->Post(std::move(c.work));
}

void TaskStateBase::OnDone(std::weak_ptr<DispatchQueue> queue, bool hasQueue, std::function<void()> work) {
    Continuation c{std::move(queue), hasQueue, std::move(work)};
    {
        std::lock_guard lock(m_mutex);
        if (!IsDone()) {
            m_continuations.push_back(std::move(c));
            return;
        }
    }
    Run(c);
}

bool TaskStateBase::Finish(TaskStatus status, const std::function<void()>& store) {
    std::vector<Continuation> continuations;
    {
        std::lock_guard lock(m_mutex);
        if (IsDone()) return false;
        store();
        m_status.store(status, std::memory_order_release);
        // Taken out under the lock but run after its release, so a continuation can call OnDone on
        // this same task without deadlocking.
        continuations.swap(m_continuations);
    }
    for (auto& c : continuations) Run(c);
    return true;
}

}  // namespace detail

Task<void> Delay(int milliseconds) {
    TaskCompletionSource<void> source;
    auto queue = DispatchQueue::Current();
    if (!queue || milliseconds <= 0) {
        source.TrySetResult();
        return source.GetTask();
    }
    queue->PostAfter(milliseconds / 1000.0, [source]() mutable { source.TrySetResult(); });
    return source.GetTask();
}

Task<size_t> WhenAny(std::vector<Task<void>> tasks) {
    TaskCompletionSource<size_t> source;
    for (size_t i = 0; i < tasks.size(); ++i) {
        // Later finishers get false from TrySetResult, so the first index stands. An empty list
        // never completes.
        tasks[i].State()->OnDone({}, false, [source, i]() mutable { source.TrySetResult(i); });
    }
    return source.GetTask();
}

}  // namespace Engine
