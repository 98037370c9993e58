#pragma once

#include "platform/assets/ComponentRegistry.h"

namespace Game {
// Connection and matchmaking, scenes and music.
void RegisterLobbyTypes(Engine::ComponentRegistry& registry);
}  // namespace Game
