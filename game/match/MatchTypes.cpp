#include "game/match/MatchTypes.h"

#include "game/match/ArenaCreator.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/match/BallSpawner.h"
#include "game/match/MatchStarter.h"
#include "game/match/PracticeManager.h"
#include "game/match/PvpManager.h"
#include "game/match/RoyalManager.h"

namespace Game {

void RegisterMatchTypes(Engine::ComponentRegistry& registry) {
    registry.Register<ArenaCreator>("ArenaCreator");
    registry.Register<PvpManager>("PvpManager");
    registry.Register<Game::Scripts::Managers::RoyalManager>("RoyalManager");
    registry.Register<PracticeManager>("PracticeManager");
    registry.Register<MatchStarter>("MatchStarter");
    registry.Register<Game::Scripts::Managers::BallGameManager>("BallGameManager");
    registry.Register<Game::Scripts::Ball>("Ball");
    registry.Register<Game::Scripts::BallSpawner>("BallSpawner");
}

}  // namespace Game
