/*
 * Connects a figure's controllers to the rest of the game. Start announces the figure, hits
 * restart the invulnerability clock, and the limb controller's last-limb notification leads to a
 * single death event that also ends dragging.
 */
#include "game/player/Player.h"

#include "game/core/GameEvents.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/LimbController.h"
#include "game/player/PlayerController.h"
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
        NetworkView* view = View();
        log->Emit("player_spawned", {{"player", GetGameObject().Name()},
                                     {"view", view ? view->ViewID() : 0},
                                     {"owner", view ? view->OwnerActorNr() : 0},
                                     {"local", IsMine()}});
    }
}

void Player::OnAllLimbsDetached() {
    if (_isDead) return;
    // Set before the event goes out, so listeners already see IsDead() as true and a repeated
    // notification raises no second death.
    _isDead = true;
    if (PlayerController* controller = _playerController.Get()) controller->StopControlling();
    EventManager::Instance().Raise(PlayerDeath(this));
    Engine::Debug::Log("Player " + GetGameObject().Name() + " is dead!");
    if (EventLog* log = GetRuntime().FindStatic<EventLog>())
        log->Emit("player_death", {{"player", GetGameObject().Name()}, {"view", View() ? View()->ViewID() : 0}});
}

}  // namespace Game::Scripts
