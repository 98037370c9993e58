/*
 * Adds a tinted image to the base indicator: SetPlayer looks up the colour and SetColor applies
 * it.
 */
#include "game/hud/PlayerIndicatorUI.h"

#include "game/player/PlayerColor.h"
#include "platform/runtime/Log.h"

void PlayerIndicatorUI::VisitFields(Engine::FieldVisitor& v) {
    // This method hides the base one, so the inherited fields are visited only through this call.
    TransformIndicatorUI::VisitFields(v);
    v.Field("visualImage", visualImage);
}

void PlayerIndicatorUI::SetPlayer(const Game::Scripts::Player& player) { SetColor(PlayerColor(player)); }

void PlayerIndicatorUI::SetColor(Engine::Color color) {
    Engine::Image* image = visualImage.Get();
    if (!image) {
        Engine::Debug::LogWarning("PlayerIndicatorUI has no visualImage to tint", this);
        return;
    }
    image->SetColor(color);
}
