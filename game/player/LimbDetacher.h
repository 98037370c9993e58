#pragma once
// Knocks limbs off the figures its object touches: when a contact with a figure begins, it
// picks `_detachingLimbsPerHit` limbs, gives each a random force along the contact normal and
// starts the figure's invulnerability window. By default only the host decides.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"

class Limb;

namespace Game::Scripts {
class Player;
}

class LimbDetacher : public Engine::Behaviour {
public:
    int _detachingLimbsPerHit = 1;
    float minimumForce = 10;
    float maximumForce = 20;
    bool isServerAuthoritative = true;

    void OnCollisionEnter2D(const Engine::Collision2D& collision) override;
    // The limb to knock off for a contact that landed on no limb (or a further pass): the
    // attached inner limb nearest to the contact point, or none. Always true.
    bool TryHandleTorsoCollision(Game::Scripts::Player& player, Engine::Vec2 contactPoint, Limb*& limb);

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_detachingLimbsPerHit", _detachingLimbsPerHit, {.min = 0, .max = 100});
        v.Field("minimumForce", minimumForce, {.min = 0, .max = 1e9});
        v.Field("maximumForce", maximumForce, {.min = 0, .max = 1e9});
        v.Field("isServerAuthoritative", isServerAuthoritative);
    }
};
