#pragma once
// How this program makes a bot participant's runtime (BotSeats asks for one per bot): the
// game's content and types, a store in memory (never the player's stored data), no window and
// no sound, its own seeded randomness and a pointer driver that plays its figure. Bots' log
// lines show on the console only from --log-level debug on, apart from their errors.

#include <memory>

#include "apps/knockoff/GameOptions.h"
#include "game/lobby/BotSeats.h"
#include "platform/input/PointerDriver.h"

namespace Game {

// The driver that plays a bot's figure.
std::unique_ptr<Engine::PointerDriver> MakeSeatDriver();

BotSeats::RuntimeMaker BotRuntimeMaker(const GameOptions& options);

}  // namespace Game
