#pragma once
// Awaitable tasks. A Task<T> is a shared, one-shot result: it completes once (value, failure or
// cancellation). Completion sources may complete from any thread; every continuation of an
// awaiting coroutine resumes on the main thread of the runtime that awaited, through its
// dispatch queue. Task coroutines start at once (hot), like the tasks the modules were written for.
// A coroutine still suspended on a task when its runtime ends is destroyed with the runtime (its
// locals are destroyed, it is never resumed, and its own task stays running).

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/runtime/Dispatcher.h"

namespace Engine {

enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };

class TaskCanceledException : public std::runtime_error {
public:
    TaskCanceledException() : std::runtime_error("A task was canceled.") {}
};

namespace detail {

class TaskStateBase {
public:
    TaskStatus Status() const { return m_status.load(std::memory_order_acquire); }
    bool IsDone() const { return Status() != TaskStatus::Running; }
    std::exception_ptr Error() const { return m_error; }

    // Runs `work` once the task is done: on the queue it names (the awaiter's main thread), or
    // inline when there is none. An expired queue (its runtime is gone) drops the work.
    void OnDone(std::weak_ptr<DispatchQueue> queue, bool hasQueue, std::function<void()> work);

protected:
    // Marks the task done; `store` writes the outcome first. False when it was already done.
    bool Finish(TaskStatus status, const std::function<void()>& store);

private:
    struct Continuation {
        std::weak_ptr<DispatchQueue> queue;
        bool hasQueue;
        std::function<void()> work;
    };
    static void Run(Continuation& c);

    std::mutex m_mutex;
    std::atomic<TaskStatus> m_status{TaskStatus::Running};
    std::vector<Continuation> m_continuations;

protected:
    std::exception_ptr m_error;
};

template <class T>
class TaskState : public TaskStateBase {
public:
    bool SetValue(T value) {
        return Finish(TaskStatus::RanToCompletion, [&] { m_value.emplace(std::move(value)); });
    }
    bool SetError(std::exception_ptr e) { return Finish(TaskStatus::Faulted, [&] { m_error = e; }); }
    bool SetCanceled() { return Finish(TaskStatus::Canceled, [] {}); }
    const T& Value() const { return *m_value; }

private:
    std::optional<T> m_value;
};

template <>
class TaskState<void> : public TaskStateBase {
public:
    bool SetValue() { return Finish(TaskStatus::RanToCompletion, [] {}); }
    bool SetError(std::exception_ptr e) { return Finish(TaskStatus::Faulted, [&] { m_error = e; }); }
    bool SetCanceled() { return Finish(TaskStatus::Canceled, [] {}); }
};

template <class T, class Task>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    Task get_return_object() { return Task(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        try {
            throw;
        } catch (const TaskCanceledException&) {
            state->SetCanceled();
        } catch (...) {
            state->SetError(std::current_exception());
        }
    }
};

}  // namespace detail

template <class T = void>
class Task;

namespace detail {

// What Task<T> and Task<void> share: the status queries, continuations and co_await.
template <class T>
class TaskCommon {
public:
    bool IsValid() const { return bool(m_state); }
    TaskStatus Status() const { return m_state ? m_state->Status() : TaskStatus::Running; }
    bool IsCompleted() const { return m_state && m_state->IsDone(); }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
    std::exception_ptr Exception() const { return m_state ? m_state->Error() : nullptr; }
    const std::shared_ptr<TaskState<T>>& State() const { return m_state; }

    // Calls `work` with this task once it is done, on the main thread of the current runtime.
    void ContinueWith(std::function<void(const Task<T>&)> work) const {
        Task<T> self(m_state);
        auto queue = DispatchQueue::Current();
        m_state->OnDone(queue, bool(queue), [self, work = std::move(work)] { work(self); });
    }

    auto operator co_await() const {
        struct Awaiter {
            Task<T> task;
            bool await_ready() const { return task.IsCompleted(); }
            void await_suspend(std::coroutine_handle<> h) const {
                auto queue = DispatchQueue::Current();
                if (!queue) {
                    task.State()->OnDone({}, false, [h] { h.resume(); });
                    return;
                }
                // The queue keeps the frame, so the runtime's end can destroy it if the task never
                // completes; the continuation only names it.
                auto suspended = queue->Suspend(h);
                task.State()->OnDone(queue, true, [suspended] { suspended->Resume(); });
            }
            decltype(auto) await_resume() const { return task.Result(); }
        };
        return Awaiter{Task<T>(m_state)};
    }

protected:
    TaskCommon() = default;
    explicit TaskCommon(std::shared_ptr<TaskState<T>> state) : m_state(std::move(state)) {}

    // Throws the failure, or TaskCanceledException; only valid once completed.
    void Rethrow() const {
        if (!m_state || !m_state->IsDone()) throw std::logic_error("task result read before completion");
        if (m_state->Status() == TaskStatus::Faulted) std::rethrow_exception(m_state->Error());
        if (m_state->Status() == TaskStatus::Canceled) throw TaskCanceledException();
    }

    std::shared_ptr<TaskState<T>> m_state;
};

}  // namespace detail

template <class T>
class Task : public detail::TaskCommon<T> {
public:
    using ValueType = T;

    struct promise_type : detail::TaskPromiseBase<T, Task> {
        template <class U>
        void return_value(U&& value) { this->state->SetValue(T(std::forward<U>(value))); }
    };

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : detail::TaskCommon<T>(std::move(state)) {}

    static Task FromResult(T value) {
        auto state = std::make_shared<detail::TaskState<T>>();
        state->SetValue(std::move(value));
        return Task(state);
    }

    // The value; rethrows the failure, or TaskCanceledException. Only valid once completed.
    const T& Result() const {
        this->Rethrow();
        return this->m_state->Value();
    }
};

template <>
class Task<void> : public detail::TaskCommon<void> {
public:
    using ValueType = void;

    struct promise_type : detail::TaskPromiseBase<void, Task> {
        void return_void() { this->state->SetValue(); }
    };

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<void>> state) : detail::TaskCommon<void>(std::move(state)) {}

    static Task CompletedTask() {
        auto state = std::make_shared<detail::TaskState<void>>();
        state->SetValue();
        return Task(state);
    }

    void Result() const { Rethrow(); }
};

// One-shot completion of a task, from any thread.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : m_state(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> GetTask() const { return Task<T>(m_state); }

    template <class... V>
    bool TrySetResult(V&&... value) { return m_state->SetValue(std::forward<V>(value)...); }
    bool TrySetException(std::exception_ptr error) { return m_state->SetError(error); }
    bool TrySetCanceled() { return m_state->SetCanceled(); }

    template <class... V>
    void SetResult(V&&... value) {
        if (!TrySetResult(std::forward<V>(value)...)) throw std::logic_error("task already completed");
    }

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

// Completes after `milliseconds` of real time, on the current runtime's main thread.
Task<void> Delay(int milliseconds);

// Completes with the index of the first of `tasks` to complete.
Task<size_t> WhenAny(std::vector<Task<void>> tasks);

}  // namespace Engine
