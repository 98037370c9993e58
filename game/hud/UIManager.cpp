#include "game/hud/UIManager.h"

#include <fmt/format.h>

#include "game/hud/PlayerIndicatorUI.h"
#include "game/hud/PlayerPossessionUI.h"
#include "game/hud/UIFinishScreen.h"
#include "game/lobby/MenuRoute.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/match/PlayerPossession.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "game/player/PlayerIdentity.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/RoomClient.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Log.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Image.h"

using Game::Scripts::Ball;
using Game::Scripts::Player;
using Game::Scripts::PlayerPossession;
using QEventManager::EventManager;

void UIManager::VisitFields(Engine::FieldVisitor& v) {
    v.Field("_winScreen", _winScreen);
    v.Field("_loseScreen", _loseScreen);
    v.Field("_winnerText", _winnerText);
    v.Field("playerPossessionTemplate", playerPossessionTemplate);
    v.Field("playerPossessionContainer", playerPossessionContainer);
    v.Field("playerIndicatorTemplate", playerIndicatorTemplate);
    v.Field("playerIndicatorContainer", playerIndicatorContainer);
    v.Field("playerIndicatorLimits", playerIndicatorLimits);
    v.Field("_backButton", _backButton);
    v.Field("canvas", canvas);
    v.Field("vfxReachedMilestoneTemplate", vfxReachedMilestoneTemplate);
    v.Field("minDistance", minDistance, {.min = 0, .max = 1e5});
    v.Field("maxDistance", maxDistance, {.min = 0, .max = 1e5});
    v.Field("impactDuration", impactDuration, {.min = 0, .max = 60});
    v.Field("flightDuration", flightDuration, {.min = 0, .max = 60});
}

// Missing references only warn here, and later uses test them again, so an incomplete scene still
// gets the rest of the HUD. The back button stays hidden until ActivateBackToMenuButton(true),
// which the end of the match calls.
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
    EventManager::Instance().AddListener(EventManager::Delegate<&UIManager::OnBallSpawned>(this));
    // The scene is asked once per enabling, so a BallGameManager that appears later brings no bars
    // or indicators until the next OnEnable.
    if (SceneHoldsBallGameManager())
        EventManager::Instance().AddListener(EventManager::Delegate<&UIManager::OnPlayerSpawned>(this));
}

void UIManager::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&UIManager::OnGameEnded>(this));
    EventManager::Instance().RemoveListener(EventManager::Delegate<&UIManager::OnBallSpawned>(this));
    // Removed without asking the scene again: the BallGameManager may be gone by now, and a
    // skipped removal would leave a listener bound to this object.
    EventManager::Instance().RemoveListener(EventManager::Delegate<&UIManager::OnPlayerSpawned>(this));
}

bool UIManager::SceneHoldsBallGameManager() const {
    return GetRuntime().FindObjectOfType<Game::Scripts::Managers::BallGameManager>() != nullptr;
}

void UIManager::SetBall(Ball* newBall) {
    // The old ball must be released before the reference moves on, since the reference is how its
    // callback is reached. Setting the same ball twice therefore leaves one subscription, and null
    // just unsubscribes.
    UnsubscribeFromBall();
    ball.Reset(newBall);
    if (newBall) newBall->OnPlayerReachedMilestone.Add<&UIManager::OnPlayerReachedMilestone>(this);
}

void UIManager::OnBallSpawned(const BallSpawned& e) { SetBall(e.ball); }

void UIManager::UnsubscribeFromBall() {
    if (Ball* b = ball.Get()) b->OnPlayerReachedMilestone.Remove<&UIManager::OnPlayerReachedMilestone>(this);
}

PlayerPossessionUI* UIManager::PossessionUIOf(const Player* player) const {
    auto found = playerToPossessionUI.find(player);
    return found == playerToPossessionUI.end() ? nullptr : found->second.Get();
}

void UIManager::OnPlayerSpawned(const PlayerSpawned& e) {
    if (!e.player) return;
    CreatePossessionBar(*e.player);
    CreateIndicator(*e.player);
}

// The definition can stay in this .cpp because both callers, the bar's and the indicator's, are
// here. Null means nothing was made, whether the template was unset or failed to load, so callers
// must test the result. Without a container the instance is made with no parent.
template <class T>
T* UIManager::InstantiateFor(const Player& player, const Engine::TemplateRef& what, const char* field,
                             const char* made, const Engine::Ref<Engine::RectTransform>& container) {
    if (!what.IsSet()) {
        Engine::Debug::LogWarning(fmt::format("UIManager has no {}: no {} for {}", field, made,
                                              player.GetGameObject().Name()),
                                  this);
        return nullptr;
    }
    Engine::RectTransform* parent = container.Get();
    // Null when the loader failed; it logged why.
    return GetRuntime().Static<Engine::Assets>().InstantiateAs<T>(what, parent ? &parent->GetTransform() : nullptr);
}

void UIManager::CreatePossessionBar(Player& player) {
    auto* bar = InstantiateFor<PlayerPossessionUI>(player, playerPossessionTemplate, "playerPossessionTemplate",
                                                   "possession bar", playerPossessionContainer);
    if (!bar) return;
    bar->SetPlayer(player);
    // Recorded only once the bar exists and knows its figure, so a failed load adds no entry. The
    // figure's address is the key by which a milestone later finds the bar.
    playerToPossessionUI[&player] = bar;
}

// A burst from the ball's screen point in a random direction, then a flight to the separator
// of the milestone held so far; the bar moves on when the flight lands.
void UIManager::OnPlayerReachedMilestone(PlayerPossession& playerPossession) {
    // The lookups and their tests come before Instantiate, so an early return leaves no effect
    // behind on the canvas.
    Player* player = playerPossession.GetPlayer();
    PlayerPossessionUI* bar = PossessionUIOf(player);
    Ball* b = ball.Get();
    if (!player || !bar || !b) return;  // a figure without a bar shows no milestone
    if (!vfxReachedMilestoneTemplate.IsSet()) {
        Engine::Debug::LogWarning("UIManager has no vfxReachedMilestoneTemplate: milestones do not fly", this);
        return;
    }
    Engine::Camera* camera = Engine::Camera::Main(GetRuntime());
    if (!camera) {
        Engine::Debug::LogWarning("UIManager found no main camera: the milestone flight has no start", this);
        return;
    }
    Engine::Vec3 s = camera->WorldToScreenPoint(b->GetTransform().GetPosition());
    Engine::Canvas* hudCanvas = canvas.Get();
    Engine::GameObject* flight = GetRuntime().Static<Engine::Assets>().Instantiate(
        vfxReachedMilestoneTemplate, hudCanvas ? &hudCanvas->GetTransform() : nullptr, Engine::Vec3{s.x, s.y, 0});
    if (!flight) return;  // logged by the template loader

    Engine::Color c = PlayerColor(*player);
    for (auto* particles : flight->GetComponentsInChildren<Engine::ParticleSystem>(true)) particles->main.startColor = c;
    // The particles draw in the world; what flies over the HUD is the effect's own image, so it
    // takes the player's colour too.
    for (auto* image : flight->GetComponentsInChildren<Engine::Image>(true)) image->SetColor(c);

    Engine::Random& random = GetRuntime().Rand();
    // With r = (0.5, -0.5), d = 150 and the ball at screen point (400, 300), the burst ends at
    // (400 + 75, 300 - 75) = (475, 225).
    Engine::Vec2 r = random.InsideUnitCircle();
    float d = random.Range(minDistance, maxDistance);
    // The target is fixed here as a plain position, so the flight does not follow a bar that moves
    // meanwhile.
    Engine::Vec3 t = bar->GetIndicatorPosition(playerPossession.Milestone());

    // The milestone is read again at landing, from the figure's record: by then it is the new
    // one. Records end with the match; a flight landing after that leaves the bar as it is.
    Engine::Ref<PlayerPossessionUI> barRef(bar);
    // References are captured instead of the pointers above because the objects may be destroyed
    // during the flight, which takes 0.4 s with the default durations.
    Engine::Ref<Engine::GameObject> flightRef(flight);
    Engine::Ref<Player> playerRef(player);
    Engine::Ref<Ball> ballRef(b);
    Engine::Runtime* runtime = &GetRuntime();
    Engine::Transform& moved = flight->GetTransform();
    Engine::Tweens::Sequence()
        .Append(Engine::Move(moved, {s.x + r.x * d, s.y + r.y * d, 0}, impactDuration).SetEase(Engine::Ease::OutQuad))
        .Append(Engine::Move(moved, {t.x, t.y, 0}, flightDuration).SetEase(Engine::Ease::InQuad))
        .OnComplete([runtime, barRef, flightRef, playerRef, ballRef] {
            // A missing record skips just the bar's update; the effect is still destroyed below,
            // so a late flight does not stay on the HUD.
            const PlayerPossession* record = ballRef ? ballRef->RecordOf(playerRef.Get()) : nullptr;
            if (PlayerPossessionUI* landed = barRef.Get(); landed && record)
                landed->UpdateValue(float(record->Milestone()));
            if (Engine::GameObject* done = flightRef.Get()) runtime->Destroy(*done);
        })
        .SetLink(*flight);
}

void UIManager::CreateIndicator(Player& player) {
    auto* indicator = InstantiateFor<PlayerIndicatorUI>(player, playerIndicatorTemplate, "playerIndicatorTemplate",
                                                        "indicator", playerIndicatorContainer);
    if (!indicator) return;
    indicator->SetPlayer(player);
    indicator->SetTarget(player.CameraTarget());
    indicator->SetLimits(playerIndicatorLimits.Get());
    playerIndicators.emplace_back(indicator);
}

void UIManager::OnGameEnded(const GameEnded& e) {
    UnsubscribeFromBall();
    // The winner's participant owns the winner's network view.
    bool won = e.player && e.player->IsMine();
    if (Game::Scripts::UIFinishScreen* screen = _winScreen.Get()) screen->Activate(won);
    if (Engine::Text* line = _winnerText.Get(); line && e.player && !won)
        line->SetText(fmt::format("{} wins", PlayerName(*e.player)));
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
        // Loading the menu here as well would repeat what the network manager does after the
        // departure. Without a manager the code falls through to LoadMenu, as it does outside a
        // room.
        if (NetworkManager::Instance()) return;
    }
    LoadMenu();
}

void UIManager::LoadMenu() {
    ScenesManager* scenes = ScenesManager::Instance();
    if (!scenes) {
        // Without a ScenesManager the MenuRoute static is the way out, provided its go is set; the
        // error is logged only when that fails too.
        MenuRoute* route = GetRuntime().FindStatic<MenuRoute>();
        if (route && route->go) return route->go();
        Engine::Debug::LogError("UIManager found no ScenesManager: cannot return to the menu", this);
        return;
    }
    scenes->LoadScene(scenes->MainMenu, nullptr);
    if (SoundManager* sound = SoundManager::Instance()) sound->OnSoundChangeForScene(scenes->MainMenu);
}
