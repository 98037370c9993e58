#pragma once
// Running a scene by itself (--scene, offline): the local figure for scenes that do not spawn
// their own. And the start of the built-in pointer driver (--bot, game/bots/BotDrivers.h) that
// plays the local figure in any run, --scene or --mode, once the figure is under control (in a
// match: after the countdown).

#include <string>

#include "platform/runtime/Runtime.h"

namespace Game {

// Before the scene loads (NetSetup has put the room client offline): as soon as this
// participant is in its room of one, a scene with a "SpawnPoint" object and no match manager
// gets the local figure there, set up with the match settings and in control, as a match
// would do it. A match scene's manager spawns the figure itself.
void PrepareOfflineScene(Engine::Runtime& runtime);
// After the first scene loaded: the bot, if any, takes the pointer, playing at the skill level
// of that name (empty: normal). False (logged) for an unknown bot.
bool StartBot(Engine::Runtime& runtime, const std::string& bot, const std::string& skill = {});

}  // namespace Game
