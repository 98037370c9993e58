#pragma once
// The game's Sandbox for benchmarks, built from the real content: the Sandbox scene (the
// elliptical ArenaCreator outline, the turning spinner and the spikes with LimbDetacher, the
// pointer catcher), a ball, and figures from templates/Player (16 hinged bodies each with
// Player, PlayerController, LimbController, 12 limbs with network views, 16 Rb2DSynchronizers,
// self-collision switches). Figure 0 is this participant's, dragged by its PlayerController
// with the pointer moving along a loop; the others are remote copies whose synchronisers pull
// them toward their streamed poses (or local too, with allLocal). The figures are
// invulnerable unless asked otherwise: hazard contacts are handled, but nothing comes off while
// measuring.

#include <functional>
#include <memory>
#include <vector>

namespace Engine {
class Runtime;
class PhysicsWorld2D;
}  // namespace Engine

namespace Game::Scripts {
class Player;
}

namespace Bench {

class SandboxArena {
public:
    static constexpr float FIXED_STEP = 0.02f;
    static constexpr int MAX_FIGURES = 20;
    static constexpr int WARM_UP_FRAMES = 250;

    struct Options {
        int figures = 5;        // 1 to MAX_FIGURES
        bool allLocal = false;  // every figure this participant's (no synchroniser pulls)
        int warmUpFrames = WARM_UP_FRAMES;
        bool vulnerable = false;  // limbs come off as in a match (the game's invulnerability window)
        // Runs on the new runtime before the scene loads (services a benchmark adds).
        std::function<void(Engine::Runtime&)> prepare;
    };

    explicit SandboxArena(Options options);
    ~SandboxArena();
    SandboxArena(const SandboxArena&) = delete;
    SandboxArena& operator=(const SandboxArena&) = delete;

    // One frame of the runtime at the fixed step (one physics step).
    void Step();
    Engine::Runtime& Rt() { return *m_rt; }
    Engine::PhysicsWorld2D& World();
    bool Grabbing() const;

private:
    std::unique_ptr<Engine::Runtime> m_rt;
    std::vector<Game::Scripts::Player*> m_players;
    double m_realTime = 0;
};

}  // namespace Bench
