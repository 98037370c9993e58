#pragma once
// The analytics module's one-shot completion latch without a result value, over a platform
// completion source with a bool result. May be completed from any thread; waiters resume where
// their own wait says (the module's waits resume on the main thread).
// (The consent module has its own class of the same name; each module uses its own.)

#include <exception>
#include <stdexcept>
#include <vector>

#include "platform/runtime/Task.h"

namespace QModules::Analytics {

// Several failures set at once.
class AggregateException : public std::runtime_error {
public:
    explicit AggregateException(std::vector<std::exception_ptr> errors)
        : std::runtime_error("One or more errors occurred."), m_errors(std::move(errors)) {}
    const std::vector<std::exception_ptr>& InnerExceptions() const { return m_errors; }

private:
    std::vector<std::exception_ptr> m_errors;
};

// Stands for a cancellation request handed to TrySetCanceled.
struct CancellationToken {};

class TaskCompletionSource {
public:
    TaskCompletionSource() = default;

    // Both name the same task.
    Engine::Task<bool> task() const { return m_taskCompletion.GetTask(); }
    Engine::Task<bool> Task() const { return m_taskCompletion.GetTask(); }

    // Completing an already completed source is the caller's error: it throws std::logic_error.
    void SetCompleted() { m_taskCompletion.SetResult(true); }
    bool TrySetCompleted() { return m_taskCompletion.TrySetResult(true); }

    void SetException(std::exception_ptr exception);
    void SetException(std::vector<std::exception_ptr> exceptions);
    bool TrySetException(std::exception_ptr exception) { return m_taskCompletion.TrySetException(exception); }
    bool TrySetException(std::vector<std::exception_ptr> exceptions);
    void SetCanceled();
    bool TrySetCanceled() { return m_taskCompletion.TrySetCanceled(); }
    bool TrySetCanceled(CancellationToken) { return m_taskCompletion.TrySetCanceled(); }

private:
    Engine::TaskCompletionSource<bool> m_taskCompletion;
};

}  // namespace QModules::Analytics
