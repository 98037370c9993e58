/*
 * Builds the throwing setters on the Try versions: whoever completes the latch first wins, and a
 * later Set call throws while a later Try call returns false.
 */
#include "platform/runtime/CompletionLatch.h"

namespace Engine {

namespace {
void ExpectFirst(bool completed) {
    if (!completed)
        throw std::logic_error("An attempt was made to transition a task to a final state when it had already completed.");
}
}  // namespace

void CompletionLatch::SetException(std::exception_ptr exception) { ExpectFirst(TrySetException(exception)); }

void CompletionLatch::SetException(std::vector<std::exception_ptr> exceptions) {
    ExpectFirst(TrySetException(std::move(exceptions)));
}

bool CompletionLatch::TrySetException(std::vector<std::exception_ptr> exceptions) {
    // The task carries a single exception, so several are wrapped into one.
    return m_taskCompletion.TrySetException(std::make_exception_ptr(AggregateException(std::move(exceptions))));
}

void CompletionLatch::SetCanceled() { ExpectFirst(TrySetCanceled()); }

}  // namespace Engine
