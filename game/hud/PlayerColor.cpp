#include "game/hud/PlayerColor.h"

Engine::Color PlayerColor(const Game::Scripts::Player& /*player*/) {
    // TODO: return Color() of the PlayerVisual on the player's root object once figures have one.
    return Engine::Color::White();
}
