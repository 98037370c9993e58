#include "game/hud/OutOfMatchUI.h"

#include <fmt/format.h>

#include "game/match/RoyalManager.h"
#include "modules/event_manager/EventManager.h"
#include "platform/runtime/Log.h"

using QEventManager::EventManager;

void OutOfMatchUI::Start() {
    if (!_message) Engine::Debug::LogWarning("OutOfMatchUI has no _message: an out player is not told so", this);
    Show({});
}

void OutOfMatchUI::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&OutOfMatchUI::OnPlayerDeath>(this));
    EventManager::Instance().AddListener(EventManager::Delegate<&OutOfMatchUI::OnGameEnded>(this));
}

void OutOfMatchUI::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&OutOfMatchUI::OnPlayerDeath>(this));
    EventManager::Instance().RemoveListener(EventManager::Delegate<&OutOfMatchUI::OnGameEnded>(this));
}

void OutOfMatchUI::OnPlayerDeath(const PlayerDeath&) { Refresh(); }

void OutOfMatchUI::OnGameEnded(const GameEnded&) {
    _ended = true;
    Show({});
}

// With one figure standing the match is decided and its finish screen says the rest.
void OutOfMatchUI::Refresh() {
    using Game::Scripts::Managers::RoyalManager;
    if (_ended || !RoyalManager::Instance()) return Show({});
    RoyalManager::Standing standing = RoyalManager::StandingNow();
    if (!standing.localOut || standing.figures.size() < 2) return Show({});
    Show(fmt::format("You are out \u2014 {} left", standing.figures.size()));
}

void OutOfMatchUI::Show(const std::string& text) {
    Engine::Text* message = _message.Get();
    if (!message) return;
    message->SetText(text);
    message->GetGameObject().SetActive(!text.empty());
    if (Engine::GameObject* backdrop = _backdrop.Get()) backdrop->SetActive(!text.empty());
}
