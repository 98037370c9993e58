/*
 * Completes a task with a failure or a cancellation; the Set forms call their Try counterparts and
 * throw std::logic_error when those return false.
 */
#include "modules/consent/TaskCompletionSource.h"

namespace QModules::UserConsent {

namespace {
void Expect(bool done) {
    if (!done) throw std::logic_error("task already completed");
}
}  // namespace

void TaskCompletionSource::SetException(std::exception_ptr exception) { Expect(TrySetException(exception)); }

void TaskCompletionSource::SetException(std::vector<std::exception_ptr> exceptions) {
    Expect(TrySetException(std::move(exceptions)));
}

bool TaskCompletionSource::TrySetException(std::vector<std::exception_ptr> exceptions) {
    // The whole list travels inside one AggregateException, because the completion takes a single
    // exception pointer.
    return m_taskCompletion.TrySetException(std::make_exception_ptr(AggregateException(std::move(exceptions))));
}

void TaskCompletionSource::SetCanceled() { Expect(TrySetCanceled()); }

}  // namespace QModules::UserConsent
