#pragma once
// The game's facts on the event bus. Each names the player it is about, except MatchStarted and
// BallSpawned.

#include "modules/event_manager/GameEvent.h"

namespace Game::Scripts {
class Ball;
class Player;
}  // namespace Game::Scripts

// The match ended; `player` is the winner.
class GameEnded : public QEventManager::GameEvent {
public:
    explicit GameEnded(Game::Scripts::Player* player) : player(player) {}
    Game::Scripts::Player* player;
};

// A player object (local or remote copy) came into being.
class PlayerSpawned : public QEventManager::GameEvent {
public:
    explicit PlayerSpawned(Game::Scripts::Player* player) : player(player) {}
    Game::Scripts::Player* player;
};

// A player lost its last limb.
class PlayerDeath : public QEventManager::GameEvent {
public:
    explicit PlayerDeath(Game::Scripts::Player* player) : player(player) {}
    Game::Scripts::Player* player;
};

// The match began on this participant: its countdown ended and its match managers started.
class MatchStarted : public QEventManager::GameEvent {};

// A ball object (the host's or a copy) ran its first frame; the HUD follows its milestones.
class BallSpawned : public QEventManager::GameEvent {
public:
    explicit BallSpawned(Game::Scripts::Ball* ball) : ball(ball) {}
    Game::Scripts::Ball* ball;
};
