/*
 * Supplies wall-clock time and monotonic seconds as callables.
 */
#include "platform/runtime/Clock.h"

namespace Engine {

UtcClock SystemUtcClock() {
    return [] { return std::chrono::system_clock::now(); };
}

RealClock SteadyRealClock() {
    // Captured by value, so each returned clock counts from its own creation.
    auto origin = std::chrono::steady_clock::now();
    return [origin] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count(); };
}

}  // namespace Engine
