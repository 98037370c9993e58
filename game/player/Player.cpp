#include "game/player/Player.h"

#include "game/core/GameEvents.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/LimbController.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerIdentity.h"
#include "game/player/VisualSettings.h"
#include "modules/event_manager/EventManager.h"
#include "platform/net/NetworkView.h"
#include "platform/runtime/EventLog.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using QEventManager::EventManager;

namespace Game::Scripts {

void Player::VisitFields(FieldVisitor& v) {
    v.Field("_cameraTarget", _cameraTarget);
    v.Field("_playerController", _playerController);
    v.Field("_limbController", _limbController);
}

// Has to run before OnEnable, which subscribes to whatever limb controller is set at that moment;
// one assigned later would not report the figure's death.
void Player::Assemble(Transform* cameraTarget, PlayerController* controller, LimbController* limbs) {
    _cameraTarget = TransformRef(cameraTarget);
    _playerController.Reset(controller);
    _limbController.Reset(limbs);
}

NetworkView* Player::View() const { return NetworkView::Get(*this); }

bool Player::IsMine() const {
    NetworkView* view = View();
    return view && view->IsMine();
}

// A hit at 10 s with a time of 3 s protects the figure until just before 13 s. Before Init the
// time is 0, so a hit gives no protection.
bool Player::IsInvulnerable() const { return GetRuntime().Time().time < _lastTimeHit + _invulnerabilityTime; }

void Player::Init(const GameSetupSettings& settings) { _invulnerabilityTime = settings.DamageInvulnerabilityTime; }

// Restarts the window without checking it, so callers test IsInvulnerable first if a hit during
// the window should not extend it.
void Player::TakeDamage() { _lastTimeHit = GetRuntime().Time().time; }

void Player::SetControlling(bool value) {
    PlayerController* controller = _playerController.Get();
    if (!controller) return;
    // Asking for control on a copy this participant does not own stops the controller instead of
    // being ignored.
    if (value && IsMine()) controller->StartControlling();
    else controller->StopControlling();
}

// Every figure comes from one template and so carries one name; the owner's colour name tells
// them apart in logs and event lines ("Yellow", so the death line reads "Player Yellow is dead!").
// Past the palette a colour has no name: the actor number stands in ("Player 7 is dead!"). A
// name given by hand stays.
void Player::Awake() {
    int actor = ActorOf(*this);
    if (GetGameObject().Name() != TEMPLATE_NAME || actor < 1) return;
    std::string colour = VisualSettings::Instance().GetColorName(actor - 1);
    GetGameObject().SetName(colour.empty() ? std::to_string(actor) : colour);
}

nlohmann::ordered_json Player::IdentityFields() const {
    return {{"view", View() ? View()->ViewID() : 0}, {"owner", ActorOf(*this)}, {"nickname", PlayerName(*this)}};
}

void Player::OnEnable() {
    if (LimbController* limbs = _limbController.Get())
        limbs->OnAllLimbsDetached.Add<&Player::OnAllLimbsDetached>(this);
}

void Player::OnDisable() {
    // Mirrors OnEnable, so switching the object off and on again does not leave two subscriptions.
    if (LimbController* limbs = _limbController.Get())
        limbs->OnAllLimbsDetached.Remove<&Player::OnAllLimbsDetached>(this);
}

void Player::Start() {
    EventManager::Instance().Raise(PlayerSpawned(this));
    if (EventLog* log = GetRuntime().FindStatic<EventLog>()) {
        nlohmann::ordered_json identity = IdentityFields();
        log->Emit("player_spawned", {{"player", GetGameObject().Name()},
                                     {"view", identity["view"]},
                                     {"owner", identity["owner"]},
                                     {"local", IsMine()},
                                     {"nickname", identity["nickname"]}});
    }
}

void Player::OnAllLimbsDetached() {
    if (_isDead) return;
    _isDead = true;
    if (PlayerController* controller = _playerController.Get()) controller->StopControlling();
    EventManager::Instance().Raise(PlayerDeath(this));
    Engine::Debug::Log("Player " + GetGameObject().Name() + " is dead!");
    if (EventLog* log = GetRuntime().FindStatic<EventLog>()) {
        nlohmann::ordered_json fields = {{"player", GetGameObject().Name()}};
        fields.update(IdentityFields());
        log->Emit("player_death", fields);
    }
}

}  // namespace Game::Scripts
