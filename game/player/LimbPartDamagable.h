#pragma once
// A body part that passes limb damage up the figure: to the nearest damageable component on
// its parent object or above (never its own object).

#include "game/player/ILimbDamagable.h"
#include "platform/runtime/GameObject.h"

namespace Game::Scripts {

class LimbPartDamagable : public Engine::Behaviour, public ILimbDamagable {
public:
    void TakeDamage(int damage, LimbDetachContext context) override;
    // False when nothing above takes damage.
    bool CanTakeDamage() override;
    ILimbDamagable* Handler() const { return m_handlerOwner ? _limbController : nullptr; }

    void Awake() override;

private:
    ILimbDamagable* _limbController = nullptr;
    Engine::Ref<Engine::Component> m_handlerOwner;  // the component behind _limbController
};

}  // namespace Game::Scripts
