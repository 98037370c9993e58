#pragma once
// A one-shot completion without a result value, in the shape the modules' own completion
// sources take (each module names its own class on top of this one). Completable from any
// thread; waiters resume on the main thread of the runtime that awaited. Underneath it is a
// completion source with a bool result.

#include <exception>
#include <stdexcept>
#include <vector>

#include "platform/runtime/Task.h"

namespace Engine {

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

class CompletionLatch {
public:
    // Both name the same task.
    ::Engine::Task<bool> task() const { return m_taskCompletion.GetTask(); }
    ::Engine::Task<bool> Task() const { return m_taskCompletion.GetTask(); }

    // Completing an already completed latch is the caller's error: these throw std::logic_error.
    void SetCompleted() { m_taskCompletion.SetResult(true); }
    void SetException(std::exception_ptr exception);
    void SetException(std::vector<std::exception_ptr> exceptions);
    void SetCanceled();

    bool TrySetCompleted() { return m_taskCompletion.TrySetResult(true); }
    bool TrySetException(std::exception_ptr exception) { return m_taskCompletion.TrySetException(exception); }
    bool TrySetException(std::vector<std::exception_ptr> exceptions);
    bool TrySetCanceled() { return m_taskCompletion.TrySetCanceled(); }
    bool TrySetCanceled(CancellationToken) { return m_taskCompletion.TrySetCanceled(); }

private:
    ::Engine::TaskCompletionSource<bool> m_taskCompletion;
};

}  // namespace Engine
