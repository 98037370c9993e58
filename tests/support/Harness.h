#pragma once
// Headless test harness: runtimes with a manual real clock and a settable UTC clock, stepped
// with a fixed frame delta, with their log captured.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/Runtime.h"

namespace Testing {

class TestRuntime {
public:
    explicit TestRuntime(std::string name = "test");

    Engine::Runtime& operator*() { return *m_runtime; }
    Engine::Runtime* operator->() { return m_runtime.get(); }
    Engine::Runtime& Get() { return *m_runtime; }
    Engine::Logger& Log() { return m_runtime->Log(); }

    // Steps `frames` frames of `delta` seconds; real time advances by the same amount.
    void Step(int frames = 1, float delta = 1.0f / 60.0f);
    // Steps until `seconds` of real time have passed.
    void StepSeconds(float seconds, float delta = 1.0f / 60.0f);
    // Steps until DONE holds (checked before every frame), at most `maxSeconds` of real time;
    // whether it came to hold. For waits where the timing is not what a test is about.
    bool StepUntil(const std::function<bool()>& done, float maxSeconds, float delta = 1.0f / 60.0f);
    void AdvanceRealTime(double seconds) { m_realTime += seconds; }

    void SetUtcNow(std::chrono::system_clock::time_point now) { m_utcNow = now; }
    void AdvanceUtc(std::chrono::system_clock::duration by) { m_utcNow += by; }
    std::chrono::system_clock::time_point UtcNow() const { return m_utcNow; }

    bool LogContains(std::string_view fragment) const { return m_runtime->Log().Contains(fragment); }
    // The captured log, one entry a line, for failure messages.
    std::string CapturedLog() const;

private:
    std::unique_ptr<Engine::Runtime> m_runtime;
    double m_realTime = 0;
    std::chrono::system_clock::time_point m_utcNow;
};

}  // namespace Testing
