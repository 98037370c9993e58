#pragma once
// Who a figure belongs to, in words a player reads: the name of its colour ("Yellow") and the
// name of its player (the room nickname the player chose, or else the colour's name). Colours
// follow actor numbers, so a participant knows its own before any figure exists.

#include <string>

namespace Engine {
class Runtime;
}
namespace Game::Scripts {
class Player;
}

// The actor number of the participant that owns the figure (0 without a network view).
int ActorOf(const Game::Scripts::Player& player);
// "Yellow" for the owner of actor number 2 with the shipped palette; "Player N" past the palette
// (whose figures get a random colour that has no name).
std::string ColorNameOfActor(int actor);
// The nickname the actor joined the room with, or its colour's name when it chose none (the
// room client's default) or is not in this participant's room (offline, a scene run).
std::string PlayerNameOfActor(Engine::Runtime& runtime, int actor);
std::string PlayerName(const Game::Scripts::Player& player);
