#pragma once
// Short sound effects through SDL2_mixer, on mixing channels of their own beside the music
// stream: each effect is a WAV in the music's track folder (<directory>/<name>.wav, made at
// build time by tools/SynthTracks.cpp), loaded once and kept. It shares the device that
// MixerMusic opened; without a device it only checks names and counts what it was asked to play.
//
// It also counts the sample frames the mixer has produced, so that a tool reading what the
// device played (SDL's disk driver writes it to a file) can find where an effect began.

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

struct Mix_Chunk;

namespace Engine {

class Logger;
class MixerMusic;
class Runtime;

class MixerEffects {
public:
    // Mixing channels kept for effects: more effects at once than this cut the oldest short.
    static constexpr int CHANNELS = 16;

    explicit MixerEffects(Runtime& runtime);
    ~MixerEffects();
    MixerEffects(const MixerEffects&) = delete;
    MixerEffects& operator=(const MixerEffects&) = delete;

    bool HasDevice() const { return m_device; }
    // Plays an effect by name at `gain` (0..1, times the effects volume). False (logged once per
    // name) for a bad name or an unreadable file.
    bool Play(const std::string& name, float gain);
    // 0..1, for the effects started from now on.
    void SetVolume(float volume);
    float Volume() const { return m_volume; }

    // Sample frames the device has been handed since it opened (0 without a device).
    int64_t FramesMixed() const { return m_framesMixed.load(std::memory_order_relaxed); }
    int SampleRate() const { return m_rate; }

private:
    static void CountMixed(void* self, uint8_t* stream, int bytes);
    Mix_Chunk* Load(const std::string& name);

    Logger& m_log;
    MixerMusic& m_music;
    bool m_device = false;
    int m_rate = 0;
    int m_frameBytes = 4;
    float m_volume = 1;
    std::unordered_map<std::string, Mix_Chunk*> m_chunks;  // null: the name failed, logged once
    std::atomic<int64_t> m_framesMixed{0};
};

}  // namespace Engine
