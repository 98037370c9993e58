#pragma once
// Game time (scaled, read as float like the engine's clock) and the injectable clocks behind it.

#include <chrono>
#include <functional>

namespace Engine {

struct GameClock {
    float time = 0;              // scaled seconds since start (fixed-step time inside fixed steps)
    float deltaTime = 0;         // scaled seconds of this frame (the fixed step inside fixed steps)
    float unscaledDeltaTime = 0;
    double unscaledTime = 0;
    float fixedDeltaTime = 0.02f;
    float fixedTime = 0;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;  // a long stall advances the game by at most this
    int frameCount = 0;
    bool inFixedStep = false;
};

using UtcClock = std::function<std::chrono::system_clock::time_point()>;
// Monotonic real seconds since an arbitrary origin; drives real-time delays.
using RealClock = std::function<double()>;

UtcClock SystemUtcClock();
RealClock SteadyRealClock();

}  // namespace Engine
