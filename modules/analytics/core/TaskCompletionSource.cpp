/*
 * Adds the throwing counterparts of the Try completions: each attempts the transition and turns a
 * refusal into a std::logic_error, so code that may lose a race to complete should call the Try
 * form.
 */
#include "modules/analytics/core/TaskCompletionSource.h"

namespace QModules::Analytics {

namespace {
[[noreturn]] void AlreadyCompleted() { throw std::logic_error("An attempt was made to transition a task to a final state when it had already completed."); }
}  // namespace

void TaskCompletionSource::SetException(std::exception_ptr exception) {
    if (!TrySetException(exception)) AlreadyCompleted();
}

void TaskCompletionSource::SetException(std::vector<std::exception_ptr> exceptions) {
    if (!TrySetException(std::move(exceptions))) AlreadyCompleted();
}

// The list becomes one AggregateException, even when it holds a single exception.
bool TaskCompletionSource::TrySetException(std::vector<std::exception_ptr> exceptions) {
    return m_taskCompletion.TrySetException(std::make_exception_ptr(AggregateException(std::move(exceptions))));
}

void TaskCompletionSource::SetCanceled() {
    if (!TrySetCanceled()) AlreadyCompleted();
}

}  // namespace QModules::Analytics
