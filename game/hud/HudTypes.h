#pragma once

#include "platform/assets/ComponentRegistry.h"

namespace Game {
// The HUD and scene-decoration components.
void RegisterHudTypes(Engine::ComponentRegistry& registry);
}  // namespace Game
