#include "game/feedback/AudioVolumes.h"

#include <algorithm>
#include <cmath>

#include "game/feedback/FeedbackSettings.h"
#include "platform/audio/AudioBackend.h"
#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace Game::Feedback {

namespace {
int ToPercent(float volume) { return int(std::lround(std::clamp(volume, 0.0f, 1.0f) * 100)); }
}  // namespace

AudioVolumes::AudioVolumes(Engine::Runtime& runtime) : m_runtime(runtime) { Apply(); }

int AudioVolumes::Percent(const char* key, float fallback) const {
    // A value out of range in the store (edited by hand) is read as the nearest one.
    return std::clamp(m_runtime.Static<Engine::StoreService>().Get().GetInt(key, ToPercent(fallback)), 0, 100);
}

float AudioVolumes::Music() const {
    Engine::Runtime::Scope scope(m_runtime);
    return Percent(MUSIC_KEY, SoundEffectSettings::Instance().DefaultMusicVolume) / 100.0f;
}

float AudioVolumes::Effects() const {
    Engine::Runtime::Scope scope(m_runtime);
    return Percent(EFFECTS_KEY, SoundEffectSettings::Instance().DefaultEffectsVolume) / 100.0f;
}

bool AudioVolumes::Muted() const { return m_runtime.Static<Engine::StoreService>().Get().GetInt(MUTED_KEY, 0) != 0; }

void AudioVolumes::SetMusic(float volume) {
    m_runtime.Static<Engine::StoreService>().Get().SetInt(MUSIC_KEY, ToPercent(volume));
    Apply();
}

void AudioVolumes::SetEffects(float volume) {
    m_runtime.Static<Engine::StoreService>().Get().SetInt(EFFECTS_KEY, ToPercent(volume));
    Apply();
}

void AudioVolumes::SetMuted(bool muted) {
    m_runtime.Static<Engine::StoreService>().Get().SetInt(MUTED_KEY, muted ? 1 : 0);
    Apply();
}

void AudioVolumes::Apply() {
    Engine::AudioBackend& backend = m_runtime.Static<Engine::AudioService>().Backend();
    bool muted = Muted();
    backend.SetMusicVolume(muted ? 0 : Music());
    backend.SetEffectsVolume(muted ? 0 : Effects());
}

}  // namespace Game::Feedback
