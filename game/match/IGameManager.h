#pragma once
// What the match start countdown can start: every match manager of a scene.

namespace Game::Scripts {
class Player;
}

class IGameManager {
public:
    virtual ~IGameManager() = default;
    // Begins the match.
    virtual void StartGame() = 0;
    // Ends the match with the given winner.
    virtual void EndGame(Game::Scripts::Player* winnerPlayer) = 0;
};
