#include "apps/knockoff/BotRuntime.h"

#include <fmt/format.h>

#include "game/GameTypes.h"
#include "game/bots/BotDrivers.h"
#include "game/lobby/BotSettings.h"
#include "platform/assets/Assets.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"

namespace Game {

namespace {
Engine::LogLevel BotConsoleLevel(Engine::LogLevel gameLevel) {
    return gameLevel == Engine::LogLevel::Debug ? Engine::LogLevel::Debug : Engine::LogLevel::Error;
}
}  // namespace

Bots::BotSkill SkillOf(Engine::Runtime& runtime, const std::string& name) {
    const BotSettings* settings = runtime.Static<Engine::Assets>().LoadSettings<BotSettings>();
    const Bots::BotSkill* skill = settings ? settings->SkillNamed(name) : nullptr;
    if (skill) return *skill;
    runtime.Log().Warning(fmt::format("no bot skill '{}' in the bot settings; playing the built-in normal", name));
    return {};
}

// Each bot plays the driver of the mode its scene holds.
std::unique_ptr<Engine::PointerDriver> MakeSeatDriver(const Bots::BotSkill& skill) {
    return Bots::MakeDriver("auto", skill);
}

BotSeats::RuntimeMaker BotRuntimeMaker(const GameOptions& options) {
    std::string content = options.contentDir.empty() ? KNOCKOFF_CONTENT_DIR : options.contentDir;
    std::shared_ptr<const Engine::ComponentRegistry> registry = BuildGameRegistry();
    Engine::LogLevel level = BotConsoleLevel(options.logLevel);
    std::optional<unsigned> seed = options.seed;
    return [content, registry, level, seed](int number, const std::string& skill) -> std::unique_ptr<Engine::Runtime> {
        auto runtime = std::make_unique<Engine::Runtime>(fmt::format("bot {}", number));
        Engine::Runtime& rt = *runtime;
        Engine::Runtime::Scope scope(rt);
        rt.Log().SetMinimumConsoleLevel(level);
        if (seed) rt.Rand().Seed(*seed + unsigned(number));
        if (!rt.Static<Engine::Assets>().Configure(content, registry)) return nullptr;
        Engine::CreateNullRenderer(rt);
        rt.Static<Engine::Input>().SetDriver(MakeSeatDriver(SkillOf(rt, skill)));
        return runtime;
    };
}

}  // namespace Game
