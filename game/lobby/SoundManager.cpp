/*
 * Finds the loaded scene's name among the configured pairs and hands its track to the audio player
 * that Awake found.
 */
#include "game/lobby/SoundManager.h"

#include <algorithm>
#include <cctype>

#include "platform/audio/AudioPlayer.h"

bool SoundManager::SoundScenePair::IsValid() const {
    // An empty name counts as blank too, since all_of is true for an empty range.
    bool blank = std::all_of(SceneName.begin(), SceneName.end(), [](unsigned char c) { return std::isspace(c); });
    return !blank && BackgroundMusic.IsSet();
}

void SoundManager::Awake() {
    SceneSingleton<SoundManager>::Awake();
    _audioPlayer = GetComponent<Engine::AudioPlayer>();
}

void SoundManager::OnSoundChangeForScene(const std::string& name) {
    auto pair = std::find_if(BackgroundMusic.begin(), BackgroundMusic.end(),
                             [&](const SoundScenePair& p) { return p.SceneName == name; });
    // Only the first pair with this name counts: if it has no track, later ones are not tried.
    if (pair == BackgroundMusic.end() || !pair->IsValid() || !_audioPlayer) {
        Engine::Debug::LogWarning("Setup sound manager properly!");
        return;
    }
    _audioPlayer->SetClip(pair->BackgroundMusic);
    if (!_audioPlayer->IsPlaying()) _audioPlayer->Play();
}
