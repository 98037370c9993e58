#pragma once
// The game's own analytics tracker (listed in the analytics settings): reports every match this
// participant plays through the module, as any game using the module would.
//   "MATCH_STARTED"  mode (the match scene), players, bots            when the countdown ends
//                    (bots: the figures of the bots this participant asked into its room)
//   "MATCH_ENDED"    mode, players, bots, duration (game seconds), won at the first end of it
// The host raises the end twice (its own and the end call it sends to everyone), and a
// participant whose countdown finishes after the host's end call sees one end before the start:
// only the first end after a start counts.

#include <string>
#include <string_view>

#include "modules/analytics/core/AScriptableTracker.h"

class GameEnded;
class MatchStarted;
class PvpManager;

namespace Engine {
class Runtime;
}

namespace Game {

class MatchTracker final : public QModules::Analytics::NoUserDataScriptableTracker {
public:
    static constexpr std::string_view MATCH_STARTED = "MATCH_STARTED";
    static constexpr std::string_view MATCH_ENDED = "MATCH_ENDED";

    // Called by the module once its session has started: listens to the game's events from then on.
    void Initialize() override;

    void OnMatchStarted(const MatchStarted& e);
    void OnGameEnded(const GameEnded& e);

private:
    void Fill();
    static int32_t CountBots(Engine::Runtime& rt, const PvpManager& pvp);

    bool m_listening = false;
    bool m_inMatch = false;
    std::string m_mode;
    int32_t m_players = 0;
    int32_t m_bots = 0;
    float m_startTime = 0;
};

}  // namespace Game
