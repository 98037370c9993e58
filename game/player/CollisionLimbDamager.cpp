/*
 * Turns collisions reported by a detector into damage on whatever was hit, if it has an
 * ILimbDamagable that can take damage now. The detector calls DealDamage from Awake until
 * OnDestroy, and each hit carries a direction and a force along with the fixed amount.
 */
#include "game/player/CollisionLimbDamager.h"

#include "game/player/ILimbDamagable.h"
#include "platform/physics/Collider2D.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Scripts {

void CollisionLimbDamager::Awake() {
    if (auto* detector = _collisionDetector.Get())
        detector->OnCollisionEnterDetected2D.Add<&CollisionLimbDamager::DealDamage>(this);
    else
        Engine::Debug::LogError("CollisionLimbDamager: _collisionDetector is not set", this);
}

// Takes the handler off again, so the detector does not call into a destroyed component.
void CollisionLimbDamager::OnDestroy() {
    if (auto* detector = _collisionDetector.Get())
        detector->OnCollisionEnterDetected2D.Remove<&CollisionLimbDamager::DealDamage>(this);
}

void CollisionLimbDamager::DealDamage(const Collision2D& collision) {
    Collider2D* other = collision.GetCollider();
    if (!other) return;
    auto* damagable = other->GetGameObject().GetComponent<ILimbDamagable>();
    if (!damagable || !damagable->CanTakeDamage()) return;
    LimbDetachContext context;
    // A collision without contact points has no normal, so its direction is the zero vector.
    context.Direction = collision.ContactCount() > 0 ? collision.GetContact(0).normal : Vec2{};
    // Drawn anew for each hit.
    context.Force = GetRuntime().Rand().Range(_forceStrengthMin, _forceStrenghtMax);
    damagable->TakeDamage(_damageAmount, context);
}

}  // namespace Game::Scripts
