#include "game/player/PlayerColor.h"

#include "game/player/Player.h"
#include "game/player/PlayerVisual.h"

Engine::Color PlayerColor(const Game::Scripts::Player& player) {
    const auto* visual = player.GetGameObject().GetComponent<Game::Scripts::PlayerVisual>();
    return visual ? visual->Color() : Engine::Color::White();
}
