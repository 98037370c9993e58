#pragma once

#include "platform/assets/ComponentRegistry.h"

namespace Game {
// The match components: PvpManager, RoyalManager, PracticeManager, MatchStarter and the ball mode's BallGameManager and Ball.
void RegisterMatchTypes(Engine::ComponentRegistry& registry);
}  // namespace Game
