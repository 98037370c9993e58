#pragma once
// The colour a figure is shown in (its PlayerVisual colour, white without one), for whatever is
// tinted per player: the ball's ring and trail, and the HUD parts.

#include "platform/runtime/Math.h"

namespace Game::Scripts {
class Player;
}

Engine::Color PlayerColor(const Game::Scripts::Player& player);
