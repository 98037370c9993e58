/*
 * Finds the detach animation settings once per runtime and hands out that same object on later
 * calls. A loaded asset is preferred; failing that, a default-constructed object kept in the slot
 * is used, so callers get a reference in either case.
 */
#include "game/player/DetachAnimationSettings.h"

#include <memory>

#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"

namespace {

// The asset a runtime uses, looked up once: the loaded file, or built-in defaults.
struct DetachSettingsSlot {
    DetachAnimationSettings* asset = nullptr;
    std::unique_ptr<DetachAnimationSettings> defaults;
};

}  // namespace

DetachAnimationSettings& DetachAnimationSettings::Instance() {
    Engine::Runtime& rt = Engine::CurrentRuntime();
    DetachSettingsSlot& slot = rt.Static<DetachSettingsSlot>();
    if (slot.asset) return *slot.asset;
    Engine::Assets* assets = rt.FindStatic<Engine::Assets>();
    // Loading is tried only with a content root set and the type registered; otherwise the pointer
    // stays null and the defaults below take over.
    if (assets && !assets->ContentRoot().empty() && assets->Registry().FindSettings("DetachAnimationSettings"))
        slot.asset = assets->LoadSettings<DetachAnimationSettings>(ASSET_PATH);
    if (!slot.asset) {
        Engine::Debug::LogWarning("DetachAnimationSettings: no settings asset, the built-in defaults apply");
        slot.defaults = std::make_unique<DetachAnimationSettings>();
        slot.asset = slot.defaults.get();
    }
    return *slot.asset;
}
