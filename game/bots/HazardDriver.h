#pragma once
// A test driver: grabs the local figure by its torso and drags it into the nearest hazard,
// again and again, until it dies. It makes limbs come off and matches end, quickly.

#include "platform/input/PointerDriver.h"
#include "platform/runtime/Math.h"

namespace Game::Bots {

class HazardDriver final : public Engine::PointerDriver {
public:
    void Drive(Engine::Runtime& runtime, Engine::Input& input) override;

private:
    enum class Phase { Rest, Pull, PressBack, Back };

    void Enter(Phase phase, float now) {
        m_phase = phase;
        m_phaseStart = now;
    }

    Phase m_phase = Phase::Rest;
    float m_phaseStart = 0;
    Engine::Vec2 m_away{1, 0};
};

}  // namespace Game::Bots
