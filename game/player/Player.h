#pragma once
// The root component of one participant's figure: ties its drag controller and limb
// controller together, announces the figure on the event bus, turns the loss of the last limb
// into the figure's death, and keeps the hit-invulnerability clock.

#include <nlohmann/json_fwd.hpp>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

class GameSetupSettings;
class PlayerController;

namespace Engine {
class NetworkView;
}

namespace Game::Scripts {

class LimbController;

class Player : public Engine::Behaviour {
public:
    // The root name of the figure template; a figure made from it is renamed after its owner.
    static constexpr const char* TEMPLATE_NAME = "Player";

    // Game-clock time of the last accepted hit.
    float _lastTimeHit = 0;

    Engine::Transform* CameraTarget() const { return _cameraTarget.Get(); }
    PlayerController* Controller() const { return _playerController.Get(); }
    LimbController* Limbs() const { return _limbController.Get(); }
    // The network view of the figure (on the player's object).
    Engine::NetworkView* View() const;
    bool IsMine() const;
    bool IsDead() const { return _isDead; }
    float InvulnerabilityTime() const { return _invulnerabilityTime; }

    // True while the game clock is before _lastTimeHit + the invulnerability time.
    bool IsInvulnerable() const;

    void Init(const GameSetupSettings& settings);
    void TakeDamage();
    // True starts the drag controller on the owner's copy; anything else stops it.
    void SetControlling(bool value);
    void OnAllLimbsDetached();

    // Sets the editor references of a figure assembled in code (before its creation hooks).
    void Assemble(Engine::Transform* cameraTarget, PlayerController* controller, LimbController* limbs);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void VisitFields(Engine::FieldVisitor& v);

    // What event lines say of the figure beside its object name: its view id ("view"), its
    // owner's actor number ("owner") and its player's name ("nickname").
    nlohmann::ordered_json IdentityFields() const;

private:
    Engine::TransformRef _cameraTarget;
    Engine::Ref<PlayerController> _playerController;
    Engine::Ref<LimbController> _limbController;
    float _invulnerabilityTime = 0;
    bool _isDead = false;
};

}  // namespace Game::Scripts
