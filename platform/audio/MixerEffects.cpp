#include "platform/audio/MixerEffects.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "platform/audio/MixerMusic.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

MixerEffects::MixerEffects(Runtime& runtime) : m_log(runtime.Log()), m_music(runtime.Static<MixerMusic>()) {
    m_device = m_music.HasDevice();
    if (!m_device) return;
    Mix_AllocateChannels(CHANNELS);
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&m_rate, &format, &channels);
    m_frameBytes = std::max(1, int(SDL_AUDIO_BITSIZE(format) / 8) * channels);
    m_log.Debug(fmt::format("Audio mixer: {} Hz, {} channels, {}-bit {}", m_rate, channels, SDL_AUDIO_BITSIZE(format),
                            SDL_AUDIO_ISFLOAT(format) ? "float" : SDL_AUDIO_ISSIGNED(format) ? "signed" : "unsigned"));
    Mix_SetPostMix(&MixerEffects::CountMixed, this);
}

MixerEffects::~MixerEffects() {
    if (!m_device) return;
    // The music may have closed the device already (the runtime's services go in reverse order).
    if (Mix_QuerySpec(nullptr, nullptr, nullptr) != 0) {
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltChannel(-1);
    }
    for (auto& [name, chunk] : m_chunks)
        if (chunk) Mix_FreeChunk(chunk);
}

void MixerEffects::CountMixed(void* self, uint8_t*, int bytes) {
    auto* effects = static_cast<MixerEffects*>(self);
    effects->m_framesMixed.fetch_add(bytes / effects->m_frameBytes, std::memory_order_relaxed);
}

Mix_Chunk* MixerEffects::Load(const std::string& name) {
    if (auto it = m_chunks.find(name); it != m_chunks.end()) return it->second;
    Mix_Chunk*& chunk = m_chunks[name];
    std::filesystem::path file = m_music.TrackDirectory() / (name + ".wav");
    chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) m_log.Error(fmt::format("Sound effect '{}' could not be read from {}: {}", name, file.string(), Mix_GetError()));
    return chunk;
}

bool MixerEffects::Play(const std::string& name, float gain) {
    // Names only, as for the music: content must not reach outside the track folder.
    if (!MixerMusic::IsTrackName(name)) {
        if (m_chunks.emplace(name, nullptr).second) m_log.Error(fmt::format("Sound effect '{}' is not a track name", name));
        return false;
    }
    if (!m_device) return true;
    Mix_Chunk* chunk = Load(name);
    if (!chunk) return false;
    // A free channel, or the one that has played longest gives way. Its volume is set before
    // the effect starts, so the mixer never plays a moment of it at the last effect's volume.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0) channel = Mix_GroupOldest(-1);
    if (channel < 0) return false;
    Mix_HaltChannel(channel);
    Mix_Volume(channel, int(std::clamp(gain * m_volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    if (Mix_PlayChannel(channel, chunk, 0) < 0) return false;
    return true;
}

void MixerEffects::SetVolume(float volume) { m_volume = std::clamp(volume, 0.0f, 1.0f); }

}  // namespace Engine
