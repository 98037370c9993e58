#pragma once
// The player's music and effects volumes and the mute switch, kept in the settings store
// ("Audio_MusicVolume", "Audio_EffectsVolume" in percent, "Audio_Muted" 0 or 1) and applied to
// the runtime's audio backend whenever they change. A runtime's one (runtime.Static).

namespace Engine {
class Runtime;
}

namespace Game::Feedback {

class AudioVolumes {
public:
    static constexpr const char* MUSIC_KEY = "Audio_MusicVolume";
    static constexpr const char* EFFECTS_KEY = "Audio_EffectsVolume";
    static constexpr const char* MUTED_KEY = "Audio_Muted";

    explicit AudioVolumes(Engine::Runtime& runtime);

    // 0..1 each, as the player set them (mute does not change them).
    float Music() const;
    float Effects() const;
    bool Muted() const;
    void SetMusic(float volume);
    void SetEffects(float volume);
    void SetMuted(bool muted);
    void ToggleMute() { SetMuted(!Muted()); }
    // Hands the volumes to the backend (again): after another backend was installed.
    void Apply();

private:
    int Percent(const char* key, float fallback) const;

    Engine::Runtime& m_runtime;
};

}  // namespace Game::Feedback
