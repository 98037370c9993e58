#include "game/player/VisualSettings.h"

#include <memory>

#include "platform/assets/Assets.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace {

// The asset a runtime uses, looked up once: the loaded file, or an empty palette.
struct VisualSettingsSlot {
    VisualSettings* asset = nullptr;
    std::unique_ptr<VisualSettings> defaults;
};

}  // namespace

VisualSettings& VisualSettings::Instance() {
    Engine::Runtime& rt = Engine::CurrentRuntime();
    VisualSettingsSlot& slot = rt.Static<VisualSettingsSlot>();
    if (slot.asset) return *slot.asset;
    Engine::Assets* assets = rt.FindStatic<Engine::Assets>();
    if (assets && !assets->ContentRoot().empty() && assets->Registry().FindSettings("VisualSettings"))
        slot.asset = assets->LoadSettings<VisualSettings>(ASSET_PATH);
    if (!slot.asset) {
        Engine::Debug::LogWarning("VisualSettings: no settings asset, every figure gets a random colour");
        slot.defaults = std::make_unique<VisualSettings>();
        slot.asset = slot.defaults.get();
    }
    return *slot.asset;
}

Engine::Color VisualSettings::GetColor(int index) const {
    // A figure without an owner in a room has index -1: it gets the fallback, not colors[-1].
    if (index >= 0 && size_t(index) < colors.size()) return colors[size_t(index)];
    return Engine::CurrentRuntime().Rand().ColorHSV(0, 1, 0, 1, 0, 1);
}

std::string VisualSettings::GetColorName(int index) const {
    if (index >= 0 && size_t(index) < colorNames.size()) return colorNames[size_t(index)];
    return {};
}

Engine::Color VisualSettings::GetRandomSkinTone() const {
    if (skinTones.empty()) {
        Engine::Debug::LogWarning("VisualSettings: no skin tones, the head is painted white");
        return Engine::Color::White();
    }
    return skinTones[size_t(Engine::CurrentRuntime().Rand().Range(0, int(skinTones.size())))];
}
