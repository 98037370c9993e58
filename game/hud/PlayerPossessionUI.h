#pragma once
// One figure's possession bar in the ball mode: a slider in the figure's colour whose value is
// the milestone shown, with one separator per milestone, under a label with the player's name;
// the local player's own bar carries a marker. The empty bar is already tinted with the colour,
// so whose bar is whose reads before anyone holds the ball. The milestone flights aim at the
// separators and animate the slider when they land.

#include <string>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace Game::Scripts {
class Player;
}

class PlayerPossessionUI : public Engine::Behaviour {
public:
    // s, the slider's move to a new milestone.
    static constexpr float UPDATE_DURATION = 0.1f;

    Engine::Ref<Engine::Slider> slider;
    Engine::Ref<Engine::Image> fill;                // tinted with the figure's colour
    Engine::Ref<Engine::Image> background;          // the empty bar, the colour at `emptyAlpha`
    Engine::Ref<Engine::Text> label;                // the player's name, in the colour
    Engine::Ref<Engine::GameObject> ownMarker;      // shown on the local player's bar only
    float emptyAlpha = 0.35f;                       // opacity of the colour on the empty bar
    Engine::TransformRef separatorContainer;        // lays the separators out along the bar
    Engine::TemplateRef separatorTemplate;
    // Index 0 first; separator 0 marks the bar's start and is invisible.
    std::vector<Engine::Ref<Engine::RectTransform>> separators;

    // Tints the bar, names it after the player and marks it when the figure is the local one.
    void SetPlayer(const Game::Scripts::Player& player);
    // The label shows `name`; one too wide for it is cut before a character and ends in "…",
    // so a long nickname never runs under the marker.
    void ShowName(std::string name);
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
