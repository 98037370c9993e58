#pragma once
// The knock that takes a limb off: a direction (a contact normal) and a strength.

#include "platform/runtime/Math.h"

struct LimbDetachContext {
    Engine::Vec2 Direction;
    float Force = 0;
};
