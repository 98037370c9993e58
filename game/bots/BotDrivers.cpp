#include "game/bots/BotDrivers.h"

#include <algorithm>

#include "game/bots/AutoDriver.h"
#include "game/bots/BallDriver.h"
#include "game/bots/FightingDriver.h"
#include "game/bots/HazardDriver.h"
#include "game/bots/NewbieDriver.h"
#include "game/bots/RoyaleDriver.h"

namespace Game::Bots {

namespace {

class IdleDriver final : public Engine::PointerDriver {
public:
    void Drive(Engine::Runtime&, Engine::Input&) override {}
};

}  // namespace

std::vector<std::string> DriverNames() {
    return {"auto", "ball", "fighting", "royale", "practice", "hazard", "newbie", "idle"};
}

// The match is exact, capitals included: "Ball" is unknown.
bool IsKnownDriver(const std::string& name) {
    std::vector<std::string> names = DriverNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::unique_ptr<Engine::PointerDriver> MakeDriver(const std::string& name, const BotSkill& skill) {
    if (name == "auto") return std::make_unique<AutoDriver>(skill);
    if (name == "ball") return std::make_unique<BallDriver>(skill);
    if (name == "fighting") return std::make_unique<FightingDriver>(skill);
    if (name == "royale") return std::make_unique<RoyaleDriver>(false, skill);
    if (name == "practice") return std::make_unique<RoyaleDriver>(true, skill);
    if (name == "hazard") return std::make_unique<HazardDriver>();
    if (name == "newbie") return std::make_unique<NewbieDriver>();
    if (name == "idle") return std::make_unique<IdleDriver>();
    return nullptr;
}

}  // namespace Game::Bots
