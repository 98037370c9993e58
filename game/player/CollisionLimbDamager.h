#pragma once
// Deals limb damage through a collision detector: each 2D contact the detector lets through
// hurts the touched object, if that object itself can take limb damage now.

#include "game/core/CollisionDetectors.h"
#include "game/player/LimbDetachContext.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Game::Scripts {

class CollisionLimbDamager : public Engine::Behaviour {
public:
    Engine::Ref<::Project::Scripts::Game::NPC::CollisionDetector> _collisionDetector;
    int _damageAmount = 1;
    float _forceStrengthMin = 0;
    float _forceStrenghtMax = 0;

    void DealDamage(const Engine::Collision2D& collision);

    void Awake() override;
    void OnDestroy() override;
    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_collisionDetector", _collisionDetector);
        v.Field("_damageAmount", _damageAmount, {.min = 0, .max = 1000});
        v.Field("_forceStrengthMin", _forceStrengthMin, {.min = 0, .max = 1e9});
        v.Field("_forceStrenghtMax", _forceStrenghtMax, {.min = 0, .max = 1e9});
    }
};

}  // namespace Game::Scripts
