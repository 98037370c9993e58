/*
 * Registers the two collision detectors and IgnoreCollider with the component registry, each under
 * its class name without a namespace.
 */
#include "game/core/CoreTypes.h"

#include "game/core/CollisionDetectors.h"

namespace Game {

void RegisterCoreTypes(Engine::ComponentRegistry& registry) {
    registry.Register<::Project::Scripts::Game::NPC::CollisionDetector>("CollisionDetector");
    registry.Register<::Project::Scripts::Game::NPC::CollisionExitDetector>("CollisionExitDetector");
    registry.Register<IgnoreCollider>("IgnoreCollider");
}

}  // namespace Game
