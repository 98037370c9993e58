#pragma once
// The analytics module's own one-shot completion without a result value (each module has its own
// class of this name). Completable from any thread; waiters resume on the main thread.

#include "platform/runtime/CompletionLatch.h"

namespace QModules::Analytics {

using Engine::AggregateException;
using Engine::CancellationToken;

class TaskCompletionSource : public Engine::CompletionLatch {};

}  // namespace QModules::Analytics
