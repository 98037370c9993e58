#pragma once
// Background music per scene: the first pair naming the scene picks the track.

#include <string>
#include <vector>

#include "game/core/SceneSingleton.h"
#include "game/lobby/SceneAttribute.h"
#include "platform/audio/AudioClip.h"

namespace Engine {
class AudioPlayer;
}

class SoundManager : public Patterns::SceneSingleton<SoundManager> {
public:
    struct SoundScenePair {
        std::string SceneName;
        Engine::AudioClip BackgroundMusic;
        // A scene name that is not blank, and a track.
        bool IsValid() const;
    };

    std::vector<SoundScenePair> BackgroundMusic;

    void Awake() override;
    // Switches the music to the track of scene `name`.
    void OnSoundChangeForScene(const std::string& name);

    void VisitFields(Engine::FieldVisitor& v) { v.Field("BackgroundMusic", BackgroundMusic); }

private:
    Engine::AudioPlayer* _audioPlayer = nullptr;
};

namespace Engine {
// In files: {"SceneName": "Menu", "BackgroundMusic": "Menu"}.
template <>
struct FieldCodec<SoundManager::SoundScenePair> {
    static bool Read(const Json& j, SoundManager::SoundScenePair& v, AssetContext& context, std::string& error) {
        if (!j.is_object()) return error = "expected {\"SceneName\": ..., \"BackgroundMusic\": ...}", false;
        FieldVisitor fields(j, context);
        SceneAttribute::Field(fields, "SceneName", v.SceneName);
        fields.Field("BackgroundMusic", v.BackgroundMusic);
        if (!fields.Error().empty()) return error = fields.Error(), false;
        if (auto unknown = fields.UnknownFields(); !unknown.empty()) return error = "no field '" + unknown[0] + "'", false;
        return true;
    }
    static Json Write(const SoundManager::SoundScenePair& v, AssetContext& context) {
        return Json{{"SceneName", v.SceneName}, {"BackgroundMusic", FieldCodec<AudioClip>::Write(v.BackgroundMusic, context)}};
    }
};
}  // namespace Engine
