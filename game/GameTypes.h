#pragma once
// Every component and settings-asset type that scenes, templates and settings files may name.

#include <memory>

#include "platform/assets/ComponentRegistry.h"

namespace Game {

std::shared_ptr<Engine::ComponentRegistry> BuildGameRegistry();

}  // namespace Game
