#pragma once
// The in-match HUD, one per match scene: when the match ends it shows the win screen to the
// winner's participant and the lose screen to everyone else, with the button back to the
// menu; in the ball mode it gives every figure a possession bar and an off-screen indicator as
// it spawns, and celebrates each milestone with a flight from the ball to the figure's bar.

#include <unordered_map>
#include <vector>

#include "game/core/GameEvents.h"
#include "game/core/SceneSingleton.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

class PlayerIndicatorUI;
class PlayerPossessionUI;

namespace Game::Scripts {
class Ball;
class PlayerPossession;
class UIFinishScreen;
}  // namespace Game::Scripts

class UIManager : public Patterns::SceneSingleton<UIManager>, public Engine::UiCallTarget {
public:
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
    // The possession bar of each spawned figure (ball mode only).
    std::unordered_map<const Game::Scripts::Player*, Engine::Ref<PlayerPossessionUI>> playerToPossessionUI;

    // Whether the scene plays the ball mode (holds a BallGameManager).
    bool SceneHoldsBallGameManager() const;

    // The match ball, from its first frame; milestones fly to the bars from then on.
    void SetBall(Game::Scripts::Ball* ball);
    Game::Scripts::Ball* GetBall() const { return ball.Get(); }
    // The bar of the figure, or none.
    PlayerPossessionUI* PossessionUIOf(const Game::Scripts::Player* player) const;

    void OnBallSpawned(const BallSpawned& e);
    void OnPlayerSpawned(const PlayerSpawned& e);
    void OnPlayerReachedMilestone(Game::Scripts::PlayerPossession& playerPossession);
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
    void CreatePossessionBar(Game::Scripts::Player& player);
    // An instance of `what` under `container` for the figure; none, with a warning naming
    // `field`, when the template is not set.
    template <class T>
    T* InstantiateFor(const Game::Scripts::Player& player, const Engine::TemplateRef& what, const char* field,
                      const char* made, const Engine::Ref<Engine::RectTransform>& container);
    void UnsubscribeFromBall();
    // Loads the menu scene here, for a participant whom no room departure takes there.
    void LoadMenu();

    Engine::Ref<Game::Scripts::UIFinishScreen> _winScreen;
    Engine::Ref<Game::Scripts::UIFinishScreen> _loseScreen;
    Engine::Ref<Engine::Text> _winnerText;  // the lose screen's line naming the winner ("Mika wins")
    Engine::Ref<Engine::Button> _backButton;
    Engine::Ref<Game::Scripts::Ball> ball;
};
