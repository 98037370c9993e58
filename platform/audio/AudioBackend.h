#pragma once
// What plays the tracks of a runtime's audio players. The silent backend (headless runs, tests,
// servers) keeps the state and makes no sound; MixerAudioBackend plays through SDL2_mixer for
// the runtime that owns the window.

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
};

class SilentAudioBackend final : public AudioBackend {
public:
    void Play(int channel, const AudioClip& clip) override;
    void Stop(int channel) override;
    bool IsPlaying(int channel) const override;
    // The clip a channel plays, for tests.
    const AudioClip* Playing(int channel) const;

private:
    struct ChannelState {
        int channel;
        AudioClip clip;
    };
    std::vector<ChannelState> m_playing;
};

class MixerMusic;

// SDL2_mixer has one music stream: the channel that played last holds it.
class MixerAudioBackend final : public AudioBackend {
public:
    explicit MixerAudioBackend(MixerMusic& music) : m_music(music) {}
    void Play(int channel, const AudioClip& clip) override;
    void Stop(int channel) override;
    bool IsPlaying(int channel) const override;

private:
    MixerMusic& m_music;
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
