#pragma once
// An off-screen indicator for one figure: the transform indicator with its visual tinted in the
// figure's colour.

#include "game/hud/TransformIndicatorUI.h"
#include "platform/ui/Image.h"

namespace Game::Scripts {
class Player;
}

class PlayerIndicatorUI : public TransformIndicatorUI {
public:
    // The part shown in the figure's colour.
    Engine::Ref<Engine::Image> visualImage;

    // Tints the visual once with the player's colour; the target is set apart (SetTarget).
    void SetPlayer(const Game::Scripts::Player& player);
    void SetColor(Engine::Color color);

    void VisitFields(Engine::FieldVisitor& v);
};
