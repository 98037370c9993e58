#include "platform/audio/MixerMusic.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/runtime/Runtime.h"

namespace Engine {

namespace {

std::filesystem::path DefaultTrackDirectory() {
    if (const char* dir = std::getenv("KNOCKOFF_TRACKS_DIR"); dir && *dir) return dir;
    return KNOCKOFF_TRACKS_DIR;
}

// SDL's audio start-up probes the ALSA library, which prints its complaints straight to
// standard error when the machine has no sound card. They are library detail: on the thread
// that opens the music they go to the log at debug; elsewhere (SDL's audio thread) they are
// dropped. Same signature as ALSA's snd_lib_error_handler_t.
void RouteAlsaMessage(const char*, int, const char*, int, const char* format, ...) {
    Logger* log = Logger::Current();
    if (!log) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log->Debug(std::string("ALSA: ") + text);
}

// The ALSA library as SDL loaded it (none when SDL came without it), its messages routed.
void* RouteAlsaMessages() {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) set(&RouteAlsaMessage);
    return library;
}

}  // namespace

MixerMusic::MixerMusic(Runtime& runtime)
    : m_log(runtime.Log()), m_directory(DefaultTrackDirectory()), m_alsaLibrary(RouteAlsaMessages()) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_log.Info(fmt::format("No audio device, music is silent: {}", SDL_GetError()));
        return;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        m_log.Info(fmt::format("No audio device, music is silent: {}", Mix_GetError()));
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    m_device = true;
}

MixerMusic::~MixerMusic() {
    if (m_device) {
        Mix_HaltMusic();
        if (m_music) Mix_FreeMusic(m_music);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // The handler may stay installed: it lives in this program, not in the library.
    if (m_alsaLibrary) dlclose(m_alsaLibrary);
}

bool MixerMusic::IsTrackName(const std::string& name) {
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

bool MixerMusic::Play(const std::string& track, bool loop) {
    // Names only: a track named by content must not reach outside the track folder.
    if (!IsTrackName(track)) {
        m_log.Error(fmt::format("Music track '{}' is not a track name", track));
        return false;
    }
    std::filesystem::path file = m_directory / (track + ".wav");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        m_log.Error(fmt::format("Music track '{}' not found at {}", track, file.string()));
        return false;
    }
    if (m_device) {
        Mix_Music* music = Mix_LoadMUS(file.string().c_str());
        if (!music) {
            m_log.Error(fmt::format("Music track '{}' could not be read: {}", track, Mix_GetError()));
            return false;
        }
        Mix_HaltMusic();
        if (m_music) Mix_FreeMusic(m_music);
        m_music = music;
        if (Mix_PlayMusic(m_music, loop ? -1 : 1) != 0)
            m_log.Warning(fmt::format("Music track '{}' could not start: {}", track, Mix_GetError()));
    }
    m_track = track;
    m_playing = true;
    return true;
}

void MixerMusic::Stop() {
    if (m_device) Mix_HaltMusic();
    m_playing = false;
}

bool MixerMusic::IsPlaying() const {
    if (!m_playing) return false;
    return m_device ? Mix_PlayingMusic() != 0 : true;
}

void MixerMusic::SetVolume(float volume) {
    if (m_device) Mix_VolumeMusic(int(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}


MixerMusic* FindMixerMusic(Runtime& runtime) { return runtime.FindStatic<MixerMusic>(); }

}  // namespace Engine
