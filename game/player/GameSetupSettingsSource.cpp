/*
 * Keeps one offer of match settings per runtime and answers lookups from it, falling back to the
 * project's asset.
 */
#include "game/player/GameSetupSettingsSource.h"

#include "game/player/GameSetupSettings.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace {

struct OfferSlot {
    // Tells whether the offer still stands: once the holder is gone this tests false and the
    // settings pointer is not read.
    Engine::Ref<Engine::Component> holder;
    const GameSetupSettings* settings = nullptr;
};

}  // namespace

void GameSetupSettingsSource::Offer(Engine::Component& holder, const GameSetupSettings* settings) {
    OfferSlot& slot = holder.GetRuntime().Static<OfferSlot>();
    slot.holder.Reset(&holder);
    slot.settings = settings;
}

const GameSetupSettings* GameSetupSettingsSource::Find(Engine::Runtime& runtime) {
    OfferSlot& slot = runtime.Static<OfferSlot>();
    if (slot.holder && slot.settings) return slot.settings;
    Engine::Assets* assets = runtime.FindStatic<Engine::Assets>();
    const GameSetupSettings* asset = nullptr;
    if (assets && assets->Registry().FindSettings("GameSetupSettings"))
        asset = assets->LoadSettings<GameSetupSettings>(ASSET_PATH);
    // The fallback result is not stored in the slot, so the lookup, and this error when it fails,
    // repeats with each call until an offer is made.
    if (!asset) Engine::Debug::LogError("GameSetupSettings: no match settings offered and no settings asset");
    return asset;
}
