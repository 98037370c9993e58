#pragma once
// The match manager every match scene holds. It creates the local participant's figure over
// the network at the spawn point of its actor number, registers every figure that comes into
// being here (its own and the remote copies), keeps the camera on the local one, runs each
// figure's setup steps and hands the figures to their owners when the match starts. On its
// own it never ends a match; the rules managers that do read its player list.

#include <vector>

#include "game/match/GameManager.h"
#include "platform/assets/FieldVisitor.h"

class GameSetupSettings;
class PlayerSpawned;

namespace Engine {
class CameraTargetGroup;
}

class PvpManager : public GameManager<PvpManager> {
public:
    // Logged (with the manager as context) when the player template is not set.
    static constexpr const char* MISSING_TEMPLATE_ERROR =
        "<color=#FF0000>Missing</color> The player template reference is not set! "
        "Set it on the scene object 'Game Manager'.";

    const GameSetupSettings* Settings() const { return _settings; }
    // Every figure registered on this participant, in registration order; never shrinks.
    const std::vector<Engine::Ref<Game::Scripts::Player>>& PlayerList() const { return _playerList; }

    // The camera keeps these figures in view instead of the figures it kept so far (whatever
    // else it frames, such as the ball, stays).
    void KeepInView(const std::vector<Game::Scripts::Player*>& figures);

    // Starts the match and gives every figure to its driver: the local one starts
    // controlling, remote copies stay uncontrolled.
    void StartGame() override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void VisitFields(Engine::FieldVisitor& v);

protected:
    bool EndCondition() override { return false; }
    Game::Scripts::Player* GetWinner() override { return nullptr; }

private:
    void OnPlayerSpawned(const PlayerSpawned& e);
    void RegisterPlayer(Game::Scripts::Player& player);
    void SpawnLocalPlayer();
    float CameraViewRadius() const;

    // --- editor ---
    Engine::TemplateRef _playerTemplate;               // created over the network by its name
    Engine::Ref<Engine::CameraTargetGroup> _targetGroup;  // what the camera keeps in view
    GameSetupSettings* _settings = nullptr;
    std::vector<Engine::TransformRef> _transformSpawns;  // one per actor number, from 1

    std::vector<Engine::Ref<Game::Scripts::Player>> _playerList;
};
