/*
 * Two hand-driven clocks feed the wrapped runtime through callbacks; stepping advances real time,
 * while UTC moves only when a test sets or advances it.
 */
#include "tests/support/Harness.h"

#include <cstdlib>

namespace Testing {

TestRuntime::TestRuntime(std::string name)
    : m_runtime(std::make_unique<Engine::Runtime>(std::move(name))),
      m_utcNow(std::chrono::sys_days{std::chrono::year{2026} / 12 / 22} + std::chrono::hours{12}) {
    // Both callbacks capture this, so the harness must stay at its address while the runtime can
    // call them.
    m_runtime->SetRealClock([this] { return m_realTime; });
    m_runtime->SetUtcClock([this] { return m_utcNow; });
    m_runtime->Log().SetCapture(true);
    // KNOCKOFF_TEST_LOG=1 shows the log of every test runtime on the console.
    m_runtime->Log().SetConsole(std::getenv("KNOCKOFF_TEST_LOG") != nullptr);
}

void TestRuntime::Step(int frames, float delta) {
    for (int i = 0; i < frames; ++i) {
        // Time moves first, so the frame sees its own end time.
        m_realTime += delta;
        m_runtime->Step(delta);
    }
}

void TestRuntime::StepSeconds(float seconds, float delta) {
    // The tiny slack absorbs rounding that could add a frame; 0.5 s in 0.2 s steps runs three.
    double end = m_realTime + seconds - 1e-9;
    while (m_realTime < end) Step(1, delta);
}

bool TestRuntime::StepUntil(const std::function<bool()>& done, float maxSeconds, float delta) {
    double end = m_realTime + maxSeconds - 1e-9;
    for (;;) {
        if (done()) return true;
        // Checked after done, so success on the last frame counts.
        if (m_realTime >= end) return false;
        Step(1, delta);
    }
}

std::string TestRuntime::CapturedLog() const {
    std::string text;
    for (const Engine::LogEntry& entry : m_runtime->Log().Captured())
        text += std::string("[") + Engine::LogLevelName(entry.level) + "] " + entry.text + "\n";
    return text;
}

}  // namespace Testing
