#include "game/bots/AutoDriver.h"

#include <fmt/format.h>

#include "game/bots/BotDrivers.h"
#include "game/match/BallGameManager.h"
#include "game/match/PracticeManager.h"
#include "game/match/RoyalManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerFightingModeSetuper.h"
#include "platform/physics/Rigidbody2D.h"  // the setup step's fields name bodies
#include "platform/input/Input.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::Player;

namespace Game::Bots {

std::string AutoDriver::ChooseFor(Runtime& runtime) {
    Player* own = nullptr;
    for (Player* p : runtime.FindObjectsOfType<Player>())
        if (p->IsMine()) own = p;
    if (!own) return {};
    using Game::Scripts::AdditionalPlayerSetup::PlayerFightingModeSetuper;
    // Tested before the managers, so a fighting figure decides the mode even in a scene that also
    // holds one of them.
    if (own->GetGameObject().GetComponent<PlayerFightingModeSetuper>()) return "fighting";
    if (runtime.FindObjectOfType<PracticeManager>()) return "practice";
    if (runtime.FindObjectOfType<Game::Scripts::Managers::BallGameManager>()) return "ball";
    if (runtime.FindObjectOfType<Game::Scripts::Managers::RoyalManager>()) return "royale";
    return "practice";
}

void AutoDriver::Drive(Runtime& runtime, Input& input) {
    if (runtime.ActiveScene().handle != m_scene) {
        m_scene = runtime.ActiveScene().handle;
        if (m_driver && input.PointerHeld()) input.InjectRelease();
        m_driver.reset();
        m_playing.clear();
    }
    if (!m_driver) {
        std::string name = ChooseFor(runtime);
        if (name.empty()) return;
        m_driver = MakeDriver(name, m_skill);
        m_playing = name;
        runtime.Log().Info(fmt::format("bot: playing {} in scene {}", name, runtime.ActiveScene().name));
    }
    m_driver->Drive(runtime, input);
}

}  // namespace Game::Bots
