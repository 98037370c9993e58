#pragma once

#include "platform/assets/ComponentRegistry.h"

namespace Game {
// The core components: collision detectors and collider-pair switches.
void RegisterCoreTypes(Engine::ComponentRegistry& registry);
}  // namespace Game
