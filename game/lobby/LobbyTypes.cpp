#include "game/lobby/LobbyTypes.h"

#include "game/lobby/BotSettings.h"
#include "game/lobby/BotSkillChoice.h"
#include "game/lobby/MainMenu.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"

namespace Game {

void RegisterLobbyTypes(Engine::ComponentRegistry& registry) {
    registry.Register<NetworkManager>("NetworkManager");
    registry.Register<ScenesManager>("ScenesManager");
    registry.Register<SoundManager>("SoundManager");
    registry.Register<MainMenu>("MainMenu");
    registry.Register<BotSkillChoice>("BotSkillChoice");
    registry.RegisterSettings<BotSettings>("BotSettings");
}

}  // namespace Game
