#pragma once
// The colour a figure is shown in (its PlayerVisual colour, white without one), for whatever is
// tinted per player: the ball and the HUD parts.

#include "platform/runtime/Math.h"

namespace Game::Scripts {
class Player;
}

Engine::Color PlayerColor(const Game::Scripts::Player& player);

// Whether two colours show the same player: the ball and the HUD copy a figure's colour, so a
// copy compares equal; any two colours of the palette differ by far more than this tolerates.
bool SamePlayerColor(Engine::Color a, Engine::Color b);
