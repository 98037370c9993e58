#pragma once
// Running a scene by itself (--scene, offline): the local figure for scenes that do not spawn
// their own. And the built-in pointer drivers (--bot) that play the local figure in any run,
// --scene or --mode, once the figure is under control (in a match: after the countdown).
//   hazard  drags the local figure into the nearest hazard, again and again
//   ball    drags the local figure to the ball until it holds it, and again whenever it lost it
//   idle    never touches the pointer

#include <memory>
#include <string>

#include "platform/input/PointerDriver.h"
#include "platform/runtime/Runtime.h"

namespace Game {

// Whether a bot of this name exists.
bool IsKnownBot(const std::string& name);
// The driver of a bot, or null for an unknown name.
std::unique_ptr<Engine::PointerDriver> MakeBot(const std::string& name);

// Before the scene loads (NetSetup has put the room client offline): as soon as this
// participant is in its room of one, a scene with a "SpawnPoint" object and no match manager
// gets the local figure there, set up with the match settings and in control, as a match
// would do it. A match scene's manager spawns the figure itself.
void PrepareOfflineScene(Engine::Runtime& runtime);
// After the first scene loaded: the bot, if any, takes the pointer. False (logged) for an
// unknown bot.
bool StartBot(Engine::Runtime& runtime, const std::string& bot);

}  // namespace Game
