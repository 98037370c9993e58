#pragma once
// The 3D contact types of the component hooks. The game has no 3D physics, so nothing raises
// 3D contacts; the types exist so components can offer the 3D notifications.

#include "platform/runtime/Component.h"

namespace Engine {

class Collider : public Component {};

class Collision {
public:
    Collider* collider = nullptr;      // the other collider
    GameObject* gameObject = nullptr;  // its object
};

}  // namespace Engine
