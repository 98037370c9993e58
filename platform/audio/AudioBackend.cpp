#include "platform/audio/AudioBackend.h"

#include <algorithm>

#include "platform/audio/MixerEffects.h"
#include "platform/audio/MixerMusic.h"

namespace Engine {

void SilentAudioBackend::Play(int channel, const AudioClip& clip) {
    Stop(channel);
    m_playing.push_back({channel, clip});
}

void SilentAudioBackend::Stop(int channel) {
    std::erase_if(m_playing, [&](const ChannelState& s) { return s.channel == channel; });
}

bool SilentAudioBackend::IsPlaying(int channel) const { return Playing(channel) != nullptr; }

// The pointer reaches into the list, so the next Play or Stop may invalidate it.
const AudioClip* SilentAudioBackend::Playing(int channel) const {
    for (auto& s : m_playing)
        if (s.channel == channel) return &s.clip;
    return nullptr;
}

void MixerAudioBackend::Play(int channel, const AudioClip& clip) {
    // A failed start leaves the stream with its previous holder.
    if (m_music.Play(clip.name, true)) m_channel = channel;
}

void MixerAudioBackend::Stop(int channel) {
    // A channel that lost the stream must not silence its new holder.
    if (channel != m_channel) return;
    m_music.Stop();
    m_channel = -1;
}

bool MixerAudioBackend::IsPlaying(int channel) const { return channel == m_channel && m_music.IsPlaying(); }

void MixerAudioBackend::PlayEffect(const std::string& name, float gain) { m_effects.Play(name, gain); }

void MixerAudioBackend::SetMusicVolume(float volume) { m_music.SetVolume(volume); }

void MixerAudioBackend::SetEffectsVolume(float volume) { m_effects.SetVolume(volume); }

bool MixerAudioBackend::HasDevice() const { return m_effects.HasDevice(); }

int64_t MixerAudioBackend::FramesPlayed() const { return m_effects.FramesMixed(); }

int MixerAudioBackend::SampleRate() const { return m_effects.SampleRate(); }

}  // namespace Engine
