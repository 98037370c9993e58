#pragma once
// What plays the tracks of a runtime's audio players and its sound effects. The silent backend
// (headless runs, tests, servers) keeps the state and makes no sound; MixerAudioBackend plays
// through SDL2_mixer for the runtime that owns the window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace Engine {

class Runtime;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Starts `clip` looping on the channel, replacing what played there.
    virtual void Play(int channel, const AudioClip& clip) = 0;
    virtual void Stop(int channel) = 0;
    virtual bool IsPlaying(int channel) const = 0;

    // A one-shot effect by name at `gain` (0..1), mixed over the music.
    virtual void PlayEffect(const std::string& name, float gain) = 0;
    // 0..1 each.
    virtual void SetMusicVolume(float volume) = 0;
    virtual void SetEffectsVolume(float volume) = 0;
    // Whether a sound device plays what is asked, and how many sample frames it has played so
    // far (0 without a device): where in a recording of the output an effect starts.
    virtual bool HasDevice() const { return false; }
    virtual int64_t FramesPlayed() const { return 0; }
    virtual int SampleRate() const { return 0; }
};

class SilentAudioBackend final : public AudioBackend {
public:
    void Play(int channel, const AudioClip& clip) override;
    void Stop(int channel) override;
    bool IsPlaying(int channel) const override;
    void PlayEffect(const std::string& name, float gain) override { m_effects.push_back({name, gain}); }
    void SetMusicVolume(float volume) override { m_musicVolume = volume; }
    void SetEffectsVolume(float volume) override { m_effectsVolume = volume; }

    // What was asked, for tests.
    const AudioClip* Playing(int channel) const;
    struct EffectPlayed {
        std::string name;
        float gain;
    };
    const std::vector<EffectPlayed>& EffectsPlayed() const { return m_effects; }
    void ClearEffects() { m_effects.clear(); }
    float MusicVolume() const { return m_musicVolume; }
    float EffectsVolume() const { return m_effectsVolume; }

private:
    struct ChannelState {
        int channel;
        AudioClip clip;
    };
    std::vector<ChannelState> m_playing;
    std::vector<EffectPlayed> m_effects;
    float m_musicVolume = 1;
    float m_effectsVolume = 1;
};

class MixerMusic;
class MixerEffects;

// SDL2_mixer has one music stream: the channel that played last holds it. Effects go to the
// mixer's own channels.
class MixerAudioBackend final : public AudioBackend {
public:
    MixerAudioBackend(MixerMusic& music, MixerEffects& effects) : m_music(music), m_effects(effects) {}
    void Play(int channel, const AudioClip& clip) override;
    void Stop(int channel) override;
    bool IsPlaying(int channel) const override;
    void PlayEffect(const std::string& name, float gain) override;
    void SetMusicVolume(float volume) override;
    void SetEffectsVolume(float volume) override;
    bool HasDevice() const override;
    int64_t FramesPlayed() const override;
    int SampleRate() const override;

private:
    MixerMusic& m_music;
    MixerEffects& m_effects;
    int m_channel = -1;
};

// The runtime's backend: the silent one unless another was installed.
class AudioService {
public:
    AudioBackend& Backend() { return m_backend ? *m_backend : m_silent; }
    void Install(std::unique_ptr<AudioBackend> backend) { m_backend = std::move(backend); }
    SilentAudioBackend& Silent() { return m_silent; }
    int NextChannel() { return m_nextChannel++; }

private:
    SilentAudioBackend m_silent;
    std::unique_ptr<AudioBackend> m_backend;
    int m_nextChannel = 0;
};

}  // namespace Engine
