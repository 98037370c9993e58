/*
 * Forwards limb damage to the nearest handler above this object, found once in Awake.
 */
#include "game/player/LimbPartDamagable.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Scripts {

void LimbPartDamagable::Awake() {
    Transform* parent = GetTransform().GetParent();
    if (!parent) return;
    for (Transform* t = parent; t; t = t->GetParent()) {
        for (const auto& component : t->GetGameObject().Components()) {
            if (auto* handler = dynamic_cast<ILimbDamagable*>(component.get())) {
                _limbController = handler;
                // The raw interface pointer cannot show that its component was destroyed. This
                // reference can, and Handler() then returns null, so damage is dropped and
                // CanTakeDamage is false.
                m_handlerOwner.Reset(component.get());
                return;
            }
        }
    }
}

void LimbPartDamagable::TakeDamage(int damage, LimbDetachContext context) {
    if (ILimbDamagable* handler = Handler()) handler->TakeDamage(damage, context);
}

bool LimbPartDamagable::CanTakeDamage() {
    ILimbDamagable* handler = Handler();
    return handler && handler->CanTakeDamage();
}

}  // namespace Game::Scripts
