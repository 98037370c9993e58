#include "game/match/RoyalManager.h"

#include <algorithm>

#include "game/core/GameEvents.h"
#include "game/match/PvpManager.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"

using Engine::Ref;
using QEventManager::EventManager;

namespace Game::Scripts::Managers {

namespace {
// The scene's registered figures; none without a PvpManager.
const std::vector<Ref<Player>>* Registered() {
    PvpManager* pvp = PvpManager::Instance();
    return pvp ? &pvp->PlayerList() : nullptr;
}
}  // namespace

void RoyalManager::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&RoyalManager::OnPlayerDeath>(this));
}

void RoyalManager::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&RoyalManager::OnPlayerDeath>(this));
}

void RoyalManager::OnPlayerDeath(const PlayerDeath& e) {
    if (!e.player || IsDead(e.player)) return;
    deadPlayers.emplace_back(e.player);
    WatchTheStanding();
}

// With nobody left standing the camera keeps what it framed.
void RoyalManager::WatchTheStanding() {
    Standing standing = StandingNow();
    if (standing.localOut && !standing.figures.empty()) PvpManager::Instance()->KeepInView(standing.figures);
}

// A figure is out once it has lost its last limb, which it knows before anyone hears of it.
RoyalManager::Standing RoyalManager::StandingNow() {
    Standing standing;
    PvpManager* pvp = PvpManager::Instance();
    if (!pvp) return standing;
    for (const Ref<Player>& p : pvp->PlayerList()) {
        if (!p) continue;
        if (!p->IsDead()) standing.figures.push_back(p.Get());
        else if (p->IsMine()) standing.localOut = true;
    }
    return standing;
}

bool RoyalManager::IsDead(const Player* player) const {
    // Get() yields none once a figure's object is gone, so the comparison uses Raw() instead.
    return std::any_of(deadPlayers.begin(), deadPlayers.end(), [player](const Ref<Player>& p) { return p.Raw() == player; });
}

bool RoyalManager::EndCondition() {
    const std::vector<Ref<Player>>* players = Registered();
    size_t n = players ? players->size() : 0;
    // Four figures need three deaths and two need one. With one or none the answer is still 1: n -
    // 1 would end a solo match at once, and would wrap to a huge number for n = 0.
    size_t needed = n >= 2 ? n - 1 : 1;
    return deadPlayers.size() >= needed;
}

Player* RoyalManager::GetWinner() {
    const std::vector<Ref<Player>>* players = Registered();
    if (deadPlayers.empty()) return nullptr;
    // With fewer than two registered figures there is no survivor to look for, so the first to die
    // is named.
    if (!players || players->size() < 2) return deadPlayers.front().Get();
    for (const Ref<Player>& p : *players)
        if (p && !IsDead(p.Get())) return p.Get();
    return deadPlayers.back().Get();
}

}  // namespace Game::Scripts::Managers
