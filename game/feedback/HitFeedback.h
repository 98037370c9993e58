#pragma once
// The feedback of one limb, given to every limb of every figure by SoundEffects: a contact with
// another figure or a hazard hard enough to thud flashes the limb's own sprites (toward the
// flash colour, back over a moment of game time) and asks for the thud; the limb coming off
// asks for its pop. It only reads the contact: physics and what is sent stay as they were.

#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/runtime/Object.h"

class Limb;

namespace Engine {
class Collision2D;
class SpriteRenderer;
}  // namespace Engine

namespace Game::Scripts {
class Player;
}

namespace Game::Feedback {

class HitFeedback : public Engine::Behaviour {
public:
    bool IsFlashing() const { return m_flashStart >= 0; }
    // The impulse of a contact as this limb received it: the normal speed of the other side
    // times the pair's reduced mass (this limb's mass against a static or kinematic hazard).
    static float ImpulseOf(const Engine::Collision2D& collision);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void OnCollisionEnter2D(const Engine::Collision2D& collision) override;

private:
    struct FlashedSprite {
        Engine::Ref<Engine::SpriteRenderer> sprite;
        Engine::Color base;
        Engine::Color shown;
    };

    bool Counts(const Engine::Collision2D& collision) const;
    void Flash();
    void EndFlash();
    void OnLimbDetached(Limb& limb);

    Engine::Ref<Limb> m_limb;
    Engine::Ref<Game::Scripts::Player> m_player;
    std::vector<Engine::Ref<Engine::SpriteRenderer>> m_sprites;
    std::vector<FlashedSprite> m_flashed;
    float m_flashStart = -1;
    float m_lastThud = -1e9f;
};

}  // namespace Game::Feedback
