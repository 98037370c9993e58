#pragma once
// Clocks of the room service: seconds as double from a monotonic source. Injectable so lockstep
// tests decide when time passes.

#include <chrono>
#include <functional>
#include <memory>

namespace Engine {

using NetClock = std::function<double()>;

// Seconds since this clock was made, from the steady clock.
inline NetClock MonotonicClock() {
    auto start = std::chrono::steady_clock::now();
    return [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
}

// A clock that only moves when told (tests).
class ManualClock {
public:
    double Now() const { return *m_now; }
    void Advance(double seconds) { *m_now += seconds; }
    void Set(double seconds) { *m_now = seconds; }
    NetClock Source() const {
        auto now = m_now;
        return [now] { return *now; };
    }

private:
    std::shared_ptr<double> m_now = std::make_shared<double>(0.0);
};

}  // namespace Engine
