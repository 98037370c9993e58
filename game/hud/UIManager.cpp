#include "game/hud/UIManager.h"

#include "game/hud/PlayerIndicatorUI.h"
#include "game/hud/UIFinishScreen.h"
#include "game/lobby/MenuRoute.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/Log.h"

using Game::Scripts::Player;
using QEventManager::EventManager;

void UIManager::VisitFields(Engine::FieldVisitor& v) {
    v.Field("_winScreen", _winScreen);
    v.Field("_loseScreen", _loseScreen);
    v.Field("playerPossessionTemplate", playerPossessionTemplate);
    v.Field("playerPossessionContainer", playerPossessionContainer);
    v.Field("playerIndicatorTemplate", playerIndicatorTemplate);
    v.Field("playerIndicatorContainer", playerIndicatorContainer);
    v.Field("playerIndicatorLimits", playerIndicatorLimits);
    v.Field("_backButton", _backButton);
    v.Field("canvas", canvas);
    v.Field("vfxReachedMilestoneTemplate", vfxReachedMilestoneTemplate);
    v.Field("minDistance", minDistance);
    v.Field("maxDistance", maxDistance);
    v.Field("impactDuration", impactDuration);
    v.Field("flightDuration", flightDuration);
}

void UIManager::Awake() {
    Patterns::SceneSingleton<UIManager>::Awake();
    if (!_winScreen || !_loseScreen)
        Engine::Debug::LogWarning("UIManager lacks a finish screen: the match end shows less", this);
    if (!_backButton) Engine::Debug::LogWarning("UIManager has no _backButton: nobody can leave the match", this);
    if (Engine::Button* button = _backButton.Get()) {
        button->GetGameObject().SetActive(false);
        button->OnClick().AddListener(this, &UIManager::OnGameBackToMenuButtonClicked);
    }
}

void UIManager::OnDestroy() {
    if (Engine::Button* button = _backButton.Get()) button->OnClick().RemoveAllListeners();
}

void UIManager::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&UIManager::OnGameEnded>(this));
    if (SceneHoldsBallGameManager())
        EventManager::Instance().AddListener(EventManager::Delegate<&UIManager::OnPlayerSpawned>(this));
}

void UIManager::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&UIManager::OnGameEnded>(this));
    EventManager::Instance().RemoveListener(EventManager::Delegate<&UIManager::OnPlayerSpawned>(this));
}

bool UIManager::SceneHoldsBallGameManager() const {
    Engine::Runtime& runtime = GetRuntime();
    const Engine::ComponentRegistry& registry = runtime.Static<Engine::Assets>().Registry();
    for (Engine::Component* component : runtime.FindObjectsOfType<Engine::Component>())
        if (registry.NameOf(typeid(*component)) == BALL_GAME_MANAGER_TYPE) return true;
    return false;
}

void UIManager::OnPlayerSpawned(const PlayerSpawned& e) {
    if (!e.player) return;
    // The figure's possession bar is created here too once the ball mode's bars exist.
    CreateIndicator(*e.player);
}

void UIManager::CreateIndicator(Player& player) {
    if (!playerIndicatorTemplate.IsSet()) {
        Engine::Debug::LogWarning("UIManager has no playerIndicatorTemplate: no indicator for " +
                                      player.GetGameObject().Name(), this);
        return;
    }
    Engine::RectTransform* container = playerIndicatorContainer.Get();
    auto* indicator = GetRuntime().Static<Engine::Assets>().InstantiateAs<PlayerIndicatorUI>(
        playerIndicatorTemplate, container ? &container->GetTransform() : nullptr);
    if (!indicator) return;  // logged by the template loader
    indicator->SetPlayer(player);
    indicator->SetTarget(player.CameraTarget());
    indicator->SetLimits(playerIndicatorLimits.Get());
    playerIndicators.emplace_back(indicator);
}

void UIManager::OnGameEnded(const GameEnded& e) {
    // Unsubscribing from the ball's milestones goes first here once the ball exists.
    // The winner's participant owns the winner's network view.
    bool won = e.player && e.player->IsMine();
    if (Game::Scripts::UIFinishScreen* screen = _winScreen.Get()) screen->Activate(won);
    if (Game::Scripts::UIFinishScreen* screen = _loseScreen.Get()) screen->Activate(!won);
    ActivateBackToMenuButton(true);
}

void UIManager::ActivateBackToMenuButton(bool isOn) {
    if (Engine::Button* button = _backButton.Get()) button->GetGameObject().SetActive(isOn);
}

bool UIManager::InvokeUiCall(const std::string& method, const std::string& /*argument*/) {
    if (method != "OnGameBackToMenuButtonClicked") return false;
    OnGameBackToMenuButtonClicked();
    return true;
}

void UIManager::OnGameBackToMenuButtonClicked() {
    Engine::RoomClient& client = GetRuntime().Static<Engine::RoomClient>();
    if (client.InRoom()) {
        // Kept as inactive in the room; the network manager loads the menu once the room is left.
        client.LeaveRoom(true);
        if (NetworkManager::Instance()) return;
    }
    LoadMenu();
}

void UIManager::LoadMenu() {
    ScenesManager* scenes = ScenesManager::Instance();
    if (!scenes) {
        MenuRoute* route = GetRuntime().FindStatic<MenuRoute>();
        if (route && route->go) return route->go();
        Engine::Debug::LogError("UIManager found no ScenesManager: cannot return to the menu", this);
        return;
    }
    scenes->LoadScene(scenes->MainMenu, nullptr);
    if (SoundManager* sound = SoundManager::Instance()) sound->OnSoundChangeForScene(scenes->MainMenu);
}
