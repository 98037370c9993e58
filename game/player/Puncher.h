#pragma once
// A body part that knocks back other figures it touches: on the host, a contact with another
// figure that is not invulnerable pushes every body of that figure away from the first
// contact point. It never pushes the figure it belongs to, which Init tells it.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Game::Scripts {
class Player;
}

namespace Game::Scripts::AdditionalPlayerSetup {

class Puncher : public Engine::Behaviour {
public:
    float additionalForce = 10;       // impulse at the contact point, fading to 0 one unit away
    Engine::Ref<Player> myPlayer;     // set by Init

    // Stores the force and finds the own figure (on this object or its nearest ancestor).
    void Init(float force);

    void OnCollisionEnter2D(const Engine::Collision2D& collision) override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("additionalForce", additionalForce, {.min = 0, .max = 1e6}); }
};

}  // namespace Game::Scripts::AdditionalPlayerSetup
