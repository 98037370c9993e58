#pragma once
// The colour a figure is shown in, for the HUD parts tinted per player.

#include "platform/runtime/Math.h"

namespace Game::Scripts {
class Player;
}

Engine::Color PlayerColor(const Game::Scripts::Player& player);
