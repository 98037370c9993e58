#pragma once
// How this program makes a bot participant's runtime (BotSeats asks for one per bot): the
// game's content and types, a store in memory (never the player's stored data), no window and
// no sound, its own seeded randomness and a pointer driver that plays its figure. Bots' log
// lines show on the console only from --log-level debug on, apart from their errors.

#include <memory>

#include "apps/knockoff/GameOptions.h"
#include "game/bots/BotSkill.h"
#include "game/lobby/BotSeats.h"
#include "platform/input/PointerDriver.h"

namespace Game {

// The skill level of that name from the runtime's bot settings; normal's built-in values (and
// a warning) when the settings have no such level.
Bots::BotSkill SkillOf(Engine::Runtime& runtime, const std::string& name);

// The driver that plays a bot's figure.
std::unique_ptr<Engine::PointerDriver> MakeSeatDriver(const Bots::BotSkill& skill);

BotSeats::RuntimeMaker BotRuntimeMaker(const GameOptions& options);

}  // namespace Game
