#pragma once
// The built-in pointer drivers that play the local figure (--bot NAME), by name:
//   auto      the driver of the scene's mode, chosen anew in every scene
//   ball      chases the ball, touches it, shields it from the others
//   fighting  closes in on the nearest figure and punches it toward a hazard
//   royale    stays clear of the hazards and rams the others into them
//   practice  royale's play for a room of one: plays around safely, pushes the ball about
//   hazard    drags the figure into the nearest hazard until it dies (for tests)
//   newbie    a new player: random strokes toward the others and the ball, blind to the hazards
//   idle      never touches the pointer
// The playing drivers see what a player sees and react a short, seeded time late; their skill
// (BotSkill.h) sets how late, how fast and how well. The test drivers take none.

#include <memory>
#include <string>
#include <vector>

#include "game/bots/BotSkill.h"
#include "platform/input/PointerDriver.h"

namespace Game::Bots {

bool IsKnownDriver(const std::string& name);
// Every driver name, in the order above.
std::vector<std::string> DriverNames();
// A new driver of that name playing at `skill`, or null for an unknown name.
std::unique_ptr<Engine::PointerDriver> MakeDriver(const std::string& name, const BotSkill& skill = {});

}  // namespace Game::Bots
