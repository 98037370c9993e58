#pragma once
// The game's side of the room service on the command line: which server the runtime's room
// client connects to (--server HOST:PORT; without it a server on this machine, see
// ServerKeeper.h; none at all with --scene), and --mode, chosen once connected as the menu's
// button would choose it.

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

// The run gave up on an unreachable --server (the program exits non-zero).
bool GaveUp(Engine::Runtime& runtime);
// A run without a window ended before its --server ever answered (it exits non-zero too).
bool NeverReachedServer(Engine::Runtime& runtime);

}  // namespace NetSetup
