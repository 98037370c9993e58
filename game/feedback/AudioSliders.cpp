#include "game/feedback/AudioSliders.h"

#include "game/feedback/AudioVolumes.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Slider.h"

namespace Game::Feedback {

void AudioSliders::Start() {
    AudioVolumes& volumes = GetRuntime().Static<AudioVolumes>();
    if (Engine::Slider* music = musicSlider.Get()) {
        music->SetValueWithoutNotify(volumes.Music());
        music->OnValueChanged().AddListener(this, &AudioSliders::OnMusicChanged);
    } else {
        Engine::Debug::LogError("AudioSliders: no music slider", this);
    }
    if (Engine::Slider* effects = effectsSlider.Get()) {
        effects->SetValueWithoutNotify(volumes.Effects());
        effects->OnValueChanged().AddListener(this, &AudioSliders::OnEffectsChanged);
    } else {
        Engine::Debug::LogError("AudioSliders: no effects slider", this);
    }
}

void AudioSliders::OnMusicChanged(float value) { GetRuntime().Static<AudioVolumes>().SetMusic(value); }

void AudioSliders::OnEffectsChanged(float value) { GetRuntime().Static<AudioVolumes>().SetEffects(value); }

}  // namespace Game::Feedback
