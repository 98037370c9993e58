#pragma once
// The game's side of the room service on the command line: which server the runtime's room
// client connects to (--server HOST:PORT; without it a server on this machine, see
// ServerKeeper.h; none at all with --scene), and --mode, chosen once connected as the menu's
// button would choose it, with --bots asked into the room the mode finds or makes.

#include <optional>
#include <string>

#include "apps/knockoff/GameOptions.h"

namespace Engine {
class Runtime;
}

namespace NetSetup {

// The scene a normal start begins in: it holds the network manager, which leads to the menu.
inline constexpr const char* FIRST_SCENE = "Boot";

// Before the first scene loads, after the renderer is chosen. False (logged) for a bad
// --server or --mode, or an embedded server that cannot start.
bool Configure(Engine::Runtime& runtime, const GameOptions& options);

// The --mode part alone (with --start-with and --bots), for a client whose server is set.
bool ConfigureMode(Engine::Runtime& runtime, const GameOptions& options);

// After the first scene loaded (its network manager knows the capacities): false (logged)
// for a --bots count the mode's room has no seats for.
bool CheckBots(Engine::Runtime& runtime, const GameOptions& options);

// --bots as a number of bots; FILL_SEATS for "fill"; none for anything else.
inline constexpr int FILL_SEATS = -1;
std::optional<int> ParseBots(const std::string& text);

// The run gave up on an unreachable --server (the program exits non-zero).
bool GaveUp(Engine::Runtime& runtime);
// A run without a window ended before its --server ever answered (it exits non-zero too).
bool NeverReachedServer(Engine::Runtime& runtime);

}  // namespace NetSetup
