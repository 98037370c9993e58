#pragma once

#include "platform/assets/ComponentRegistry.h"

namespace Game {
// The match components: PvpManager, RoyalManager, PracticeManager and MatchStarter.
void RegisterMatchTypes(Engine::ComponentRegistry& registry);
}  // namespace Game
