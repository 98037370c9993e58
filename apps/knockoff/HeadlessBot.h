#pragma once
// Running a scene by itself (--scene, offline): the local figure for scenes that do not spawn
// their own, and an optional built-in pointer driver (--bot) that plays the local figure.
//   hazard  drags the local figure into the nearest hazard, again and again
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
// participant is in its room of one, a scene with a "SpawnPoint" object gets the local figure
// there, set up with the match settings and in control, as a match would do it.
void PrepareOfflineScene(Engine::Runtime& runtime);
// After the scene loaded: the bot, if any, takes the pointer. False (logged) for an unknown bot.
bool StartOfflineScene(Engine::Runtime& runtime, const std::string& bot);

}  // namespace Game
