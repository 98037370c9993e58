#pragma once
// Battle royale rules: the match ends when all but one of the registered figures are dead, and
// the survivor wins. Sits next to the scene's PvpManager, whose player list it reads. Deaths
// are counted on every participant, but only the host's count decides.
//
// The end holds once the dead reach the number needed (players - 1, at least 1), also when
// two figures die between two checks and the count jumps past it; then nobody survives and
// the last to die wins. A figure announced dead twice counts once.
//
// A participant whose figure is out watches the rest: the camera frames the figures still
// standing in its place, fewer as they fall.

#include <vector>

#include "game/match/GameManager.h"

class PlayerDeath;

namespace Game::Scripts::Managers {

class RoyalManager : public GameManager<RoyalManager> {
public:
    // The figures whose death was announced here, in order, each once.
    const std::vector<Engine::Ref<Player>>& DeadPlayers() const { return deadPlayers; }

    // The registered figures still standing, and whether this participant's own is out: what an
    // out player watches and is told.
    struct Standing {
        std::vector<Player*> figures;
        bool localOut = false;
    };
    static Standing StandingNow();

    void OnEnable() override;
    void OnDisable() override;

protected:
    bool EndCondition() override;
    Player* GetWinner() override;

private:
    void OnPlayerDeath(const PlayerDeath& e);
    bool IsDead(const Player* player) const;
    void WatchTheStanding();

    std::vector<Engine::Ref<Player>> deadPlayers;
};

}  // namespace Game::Scripts::Managers
