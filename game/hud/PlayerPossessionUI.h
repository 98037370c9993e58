#pragma once
// One figure's possession bar in the ball mode: a slider in the figure's colour whose value is
// the milestone shown, with one separator per milestone. The milestone flights aim at the
// separators and animate the slider when they land.

#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"

namespace Game::Scripts {
class Player;
}

class PlayerPossessionUI : public Engine::Behaviour {
public:
    // s, the slider's move to a new milestone.
    static constexpr float UPDATE_DURATION = 0.1f;

    Engine::Ref<Engine::Slider> slider;
    Engine::Ref<Engine::Image> fill;                // tinted with the figure's colour
    Engine::TransformRef separatorContainer;        // lays the separators out along the bar
    Engine::TemplateRef separatorTemplate;
    // Index 0 first; separator 0 marks the bar's start and is invisible.
    std::vector<Engine::Ref<Engine::RectTransform>> separators;

    void SetPlayer(const Game::Scripts::Player& player);
    // Animates the slider from its current value to `milestone`.
    void UpdateValue(float milestone);
    // World position of separators[index]; outside the separators, the bar's own position.
    Engine::Vec3 GetIndicatorPosition(int index);

    void Awake() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    // Milestones of the scene's ball mode: its maximum over its step, halves to even.
    int SeparatorCount() const;
    void CreateSeparators(int n);
};
