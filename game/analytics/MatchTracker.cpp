#include "game/analytics/MatchTracker.h"

#include "game/core/GameEvents.h"
#include "game/lobby/BotSeats.h"
#include "game/match/PvpManager.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/runtime/Runtime.h"

namespace Game {

using QEventManager::EventManager;
using QModules::Analytics::ETrackingEndpoint;

void MatchTracker::Initialize() {
    if (m_listening) return;
    m_listening = true;
    // The tracker is a settings asset: it lives as long as the runtime, like the bus.
    EventManager::Instance().AddListener(EventManager::Delegate<&MatchTracker::OnMatchStarted>(this));
    EventManager::Instance().AddListener(EventManager::Delegate<&MatchTracker::OnGameEnded>(this));
}

void MatchTracker::Fill() {
    eventData.Clear();
    eventData.Add("mode", m_mode);
    eventData.Add("players", m_players);
    eventData.Add("bots", m_bots);
}

// The figures played by bots this participant asked into its room (only the asking game
// knows its bots: to the others they are participants like any other).
int32_t MatchTracker::CountBots(Engine::Runtime& rt, const PvpManager& pvp) {
    const BotSeats* bots = rt.FindStatic<BotSeats>();
    if (!bots) return 0;
    int32_t count = 0;
    for (const Engine::Ref<Game::Scripts::Player>& ref : pvp.PlayerList())
        if (ref.Get() && ref.Get()->View() && bots->IsBot(ref.Get()->View()->OwnerActorNr())) ++count;
    return count;
}

void MatchTracker::OnMatchStarted(const MatchStarted&) {
    Engine::Runtime& rt = Engine::CurrentRuntime();
    PvpManager* pvp = PvpManager::Instance();
    m_inMatch = true;
    m_mode = rt.ActiveScene().name;
    m_players = pvp ? int32_t(pvp->PlayerList().size()) : 0;
    m_bots = pvp ? CountBots(rt, *pvp) : 0;
    m_startTime = rt.Time().time;
    Fill();
    TrackEvent(MATCH_STARTED, &eventData, ETrackingEndpoint::AMPLITUDE);
}

void MatchTracker::OnGameEnded(const GameEnded& e) {
    if (!m_inMatch) return;
    m_inMatch = false;
    Fill();
    // Game time is a float: it goes out as written (130.19823, not 130.19822692871094).
    eventData.Add("duration", Engine::FloatAsWritten(Engine::CurrentRuntime().Time().time - m_startTime));
    eventData.Add("won", e.player != nullptr && e.player->IsMine());
    TrackEvent(MATCH_ENDED, &eventData, ETrackingEndpoint::AMPLITUDE);
}

}  // namespace Game
