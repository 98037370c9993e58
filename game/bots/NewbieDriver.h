#pragma once
// A new player, for measuring the bots against: it grabs its figure by the torso and drags it
// toward one of the others (or the ball, when there is one) picked at random, with a careless
// aim, a random pace and hold, and a short pause between strokes. It never looks at the
// hazards. Seeded from the runtime's randomness, so one seed plays the same strokes.

#include "game/bots/BotSight.h"
#include "platform/input/PointerDriver.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/Random.h"

namespace Game::Bots {

class NewbieDriver final : public Engine::PointerDriver {
public:
    void Drive(Engine::Runtime& runtime, Engine::Input& input) override;

private:
    // Where the next stroke heads for, from the latest look; none when nothing is there to go at.
    std::optional<Engine::Vec2> PickAim(const SeenScene& seen);

    Engine::Random m_random;
    bool m_seeded = false;
    BotSight m_sight;
    bool m_holding = false;
    float m_until = 0;       // the end of the stroke or of the pause
    float m_speed = 0;       // of the finger, world units a second
    Engine::Vec2 m_finger;   // where the pointer is, in the world
    Engine::Vec2 m_aim;
    Engine::Vec2 m_target;  // what the stroke heads for
};

}  // namespace Game::Bots
