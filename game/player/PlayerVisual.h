#pragma once
// Paints a figure in its participant's colour: the torso in the colour itself, the limbs
// behind the body darker and those in front brighter, the head, nose and neck in the colour
// or a skin tone. The colour comes from the palette by the owner's actor number when the
// figure is created; HUD and ball read it back through Color().

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Math.h"

namespace Engine {
class SpriteRenderer;
}

namespace Game::Scripts {

class PlayerVisual : public Engine::Behaviour {
public:
    float behindDarkness = 0.8f;           // left arm and leg
    float frontBrightness = 1.2f;          // right arm and leg
    bool paintHead = true;                 // false: head, nose and neck keep their own colours
    bool paintHeadWithSkinColor = false;   // paint them with a random skin tone instead

    Engine::Ref<Engine::SpriteRenderer> head, nose, neck, upperTorso, lowerTorso;
    Engine::Ref<Engine::SpriteRenderer> upperArmLeft, lowerArmLeft, handLeft;
    Engine::Ref<Engine::SpriteRenderer> upperArmRight, lowerArmRight, handRight;
    Engine::Ref<Engine::SpriteRenderer> upperLegLeft, lowerLegLeft, footLeft;
    Engine::Ref<Engine::SpriteRenderer> upperLegRight, lowerLegRight, footRight;

    // The player colour last given to SetColor.
    Engine::Color Color() const { return _color; }
    void SetColor(Engine::Color c);

    // Picks the colour of the owner's actor number and paints the figure.
    void Awake() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Color _color = Engine::Color::White();
};

}  // namespace Game::Scripts
