#pragma once
// Background music through SDL2_mixer: one looping (or once-through) track at a time, by
// track name. The project's own tracks ("Menu", "Match") are synthesised at build time into
// the build's audio folder (tools/SynthTracks.cpp). When the machine has no audio device the
// player stays silent but keeps its state, so the game's "is it playing?" logic still holds.
//
// SDL_mixer has a single music stream per process: open this for the runtime that owns the
// window (never for headless runs, bots or servers).

#include <filesystem>
#include <string>

struct _Mix_Music;

namespace Engine {

class Logger;
class Runtime;

class MixerMusic {
public:
    explicit MixerMusic(Runtime& runtime);
    ~MixerMusic();
    MixerMusic(const MixerMusic&) = delete;
    MixerMusic& operator=(const MixerMusic&) = delete;

    // False when no audio device could be opened: every call then only keeps the state.
    bool HasDevice() const { return m_device; }

    // Plays a track by name (letters, digits, '_' and '-'), replacing the one playing. False
    // (logged) for a bad name or an unreadable file; what played before goes on.
    bool Play(const std::string& track, bool loop = true);
    void Stop();
    bool IsPlaying() const;
    const std::string& CurrentTrack() const { return m_track; }
    // 0..1
    void SetVolume(float volume);

    // Where track names are looked up: <directory>/<name>.wav.
    void SetTrackDirectory(std::filesystem::path directory) { m_directory = std::move(directory); }
    const std::filesystem::path& TrackDirectory() const { return m_directory; }
    static bool IsTrackName(const std::string& name);

private:
    Logger& m_log;
    std::filesystem::path m_directory;
    void* m_alsaLibrary = nullptr;  // held while ALSA's messages are routed to the log
    _Mix_Music* m_music = nullptr;
    std::string m_track;
    bool m_device = false;
    bool m_playing = false;  // the state kept when there is no device
};

// The runtime's music player if one was opened.
MixerMusic* FindMixerMusic(Runtime& runtime);

}  // namespace Engine
