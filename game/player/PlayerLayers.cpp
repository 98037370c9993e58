/*
 * Turns a layer name into a one-bit mask, asking the project first and falling back to bit 0 for
 * "Default".
 */
#include "game/player/PlayerLayers.h"

#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"

namespace Game {

Engine::LayerMask LayerMaskOf(Engine::Runtime& runtime, const std::string& layerName) {
    if (Engine::Assets* assets = runtime.FindStatic<Engine::Assets>()) {
        // Layer 5 gives 1u << 5 = 32; the & 31 keeps the shift inside the 32-bit mask.
        if (auto layer = assets->Project().NameToLayer(layerName)) return {1u << (*layer & 31)};
    }
    if (layerName == "Default") return {1u};
    Engine::Debug::LogWarning("no layer named '" + layerName + "' in the project");
    return {};
}

}  // namespace Game
