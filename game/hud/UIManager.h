#pragma once
// The in-match HUD, one per match scene: when the match ends it shows the win screen to the
// winner's participant and the lose screen to everyone else, with the button back to the
// menu; in the ball mode it gives every figure an off-screen indicator as it spawns.

#include <vector>

#include "game/core/GameEvents.h"
#include "game/core/SceneSingleton.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEvent.h"

class PlayerIndicatorUI;

namespace Game::Scripts {
class UIFinishScreen;
}

class UIManager : public Patterns::SceneSingleton<UIManager>, public Engine::UiCallTarget {
public:
    // A scene holding a component registered under this name plays the ball mode. The HUD
    // looks the manager up by its registered name so that it needs none of the match code.
    static constexpr const char* BALL_GAME_MANAGER_TYPE = "BallGameManager";

    // Not used yet: the possession-bar and milestone-flight fields (playerPossession*, canvas,
    // vfxReachedMilestoneTemplate, the distances and durations) wait for the bars and the ball;
    // they are loaded already so that scenes can carry them.
    Engine::TemplateRef playerPossessionTemplate;
    Engine::Ref<Engine::RectTransform> playerPossessionContainer;
    Engine::TemplateRef playerIndicatorTemplate;
    Engine::Ref<Engine::RectTransform> playerIndicatorContainer;
    Engine::Ref<Engine::RectTransform> playerIndicatorLimits;  // the screen rectangle indicators stay in
    Engine::Ref<Engine::Canvas> canvas;                        // the HUD canvas, parent of milestone flights
    Engine::TemplateRef vfxReachedMilestoneTemplate;
    float minDistance = 100;     // px, shortest burst of a milestone flight
    float maxDistance = 200;     // px, longest burst
    float impactDuration = 0.2f; // s, the burst move
    float flightDuration = 0.2f; // s, the flight to the bar
    // The indicators created, one per spawned figure.
    std::vector<Engine::Ref<PlayerIndicatorUI>> playerIndicators;

    // Whether the scene holds the ball mode's manager (an active component registered under
    // BALL_GAME_MANAGER_TYPE).
    bool SceneHoldsBallGameManager() const;

    void OnPlayerSpawned(const PlayerSpawned& e);
    void OnGameEnded(const GameEnded& e);
    void ActivateBackToMenuButton(bool isOn);
    void OnGameBackToMenuButtonClicked();
    // Scene buttons may call "OnGameBackToMenuButtonClicked" by name (practice's leave button).
    bool InvokeUiCall(const std::string& method, const std::string& argument) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    void CreateIndicator(Game::Scripts::Player& player);
    // Loads the menu scene here, for a participant whom no room departure takes there.
    void LoadMenu();

    Engine::Ref<Game::Scripts::UIFinishScreen> _winScreen;
    Engine::Ref<Game::Scripts::UIFinishScreen> _loseScreen;
    Engine::Ref<Engine::Button> _backButton;
};
