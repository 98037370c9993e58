#include "game/feedback/FeedbackSettings.h"

#include <memory>

#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"

namespace Game::Feedback {

namespace {

// The asset a runtime uses, looked up once: the loaded file, or built-in defaults.
template <class T>
struct SettingsSlot {
    T* asset = nullptr;
    std::unique_ptr<T> defaults;
};

template <class T>
T& LoadOnce() {
    Engine::Runtime& rt = Engine::CurrentRuntime();
    SettingsSlot<T>& slot = rt.Static<SettingsSlot<T>>();
    if (slot.asset) return *slot.asset;
    Engine::Assets* assets = rt.FindStatic<Engine::Assets>();
    if (assets && !assets->ContentRoot().empty() && assets->Registry().FindSettings(T::ASSET_PATH))
        slot.asset = assets->LoadSettings<T>(T::ASSET_PATH);
    if (!slot.asset) {
        Engine::Debug::LogWarning(std::string(T::ASSET_PATH) + ": no settings asset, the built-in defaults apply");
        slot.defaults = std::make_unique<T>();
        slot.asset = slot.defaults.get();
    }
    return *slot.asset;
}

}  // namespace

SoundEffectSettings& SoundEffectSettings::Instance() { return LoadOnce<SoundEffectSettings>(); }

HitFeedbackSettings& HitFeedbackSettings::Instance() { return LoadOnce<HitFeedbackSettings>(); }

}  // namespace Game::Feedback
