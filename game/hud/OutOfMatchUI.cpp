#include "game/hud/OutOfMatchUI.h"

#include <fmt/format.h>

#include "game/match/PvpManager.h"
#include "game/match/RoyalManager.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/runtime/Log.h"

using Game::Scripts::Player;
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
    PvpManager* pvp = PvpManager::Instance();
    if (_ended || !pvp || !Game::Scripts::Managers::RoyalManager::Instance()) return Show({});
    bool out = false;
    int standing = 0;
    for (const Engine::Ref<Player>& player : pvp->PlayerList()) {
        const Player* p = player.Get();
        if (!p) continue;
        if (!p->IsDead()) ++standing;
        else if (p->IsMine()) out = true;
    }
    if (!out || standing < 2) return Show({});
    Show(fmt::format("You are out \u2014 {} left", standing));
}

void OutOfMatchUI::Show(const std::string& text) {
    Engine::Text* message = _message.Get();
    if (!message) return;
    message->SetText(text);
    message->GetGameObject().SetActive(!text.empty());
    if (Engine::GameObject* backdrop = _backdrop.Get()) backdrop->SetActive(!text.empty());
}
