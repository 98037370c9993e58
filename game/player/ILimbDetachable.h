#pragma once
// A part of a figure that can be detached as a group (the group-based detachment).

#include "game/player/LimbDetachContext.h"

class DetachAnimationSettings;

namespace Game::Scripts {

class ILimbDetachable {
public:
    virtual ~ILimbDetachable() = default;
    virtual void Init(DetachAnimationSettings* detachAnimationSettings) = 0;
    virtual void Detach(LimbDetachContext context) = 0;
};

}  // namespace Game::Scripts
