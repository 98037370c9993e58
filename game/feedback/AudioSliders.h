#pragma once
// The menu's two volume sliders: they show the player's music and effects volumes (0..1) when
// the menu opens and change them as they are dragged (AudioVolumes keeps and applies them).

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Object.h"
#include "platform/ui/Slider.h"

namespace Game::Feedback {

class AudioSliders : public Engine::Behaviour {
public:
    Engine::Ref<Engine::Slider> musicSlider;
    Engine::Ref<Engine::Slider> effectsSlider;

    void Start() override;
    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("musicSlider", musicSlider);
        v.Field("effectsSlider", effectsSlider);
    }

private:
    void OnMusicChanged(float value);
    void OnEffectsChanged(float value);
};

}  // namespace Game::Feedback
