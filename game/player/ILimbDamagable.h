#pragma once
// Something that takes limb damage: an amount and the knock that came with it.

#include "game/player/LimbDetachContext.h"

namespace Game::Scripts {

class ILimbDamagable {
public:
    virtual ~ILimbDamagable() = default;
    virtual void TakeDamage(int damage, LimbDetachContext context) = 0;
    virtual bool CanTakeDamage() = 0;
};

}  // namespace Game::Scripts
