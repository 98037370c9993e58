#pragma once
// The tag over one figure: its player's name in the figure's colour, kept above the figure on
// the screen, and on the participant's own figure a "YOU" marker. The tag of a dead figure stays
// dimmed, so the others can still tell who is out. Positions are HUD screen pixels.

#include <string>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace Game::Scripts {
class Player;
}

class PlayerTagUI : public Engine::Behaviour {
public:
    Engine::Ref<Engine::RectTransform> rectTransform;  // the tag itself, moved every frame
    Engine::Ref<Engine::Text> nameText;
    Engine::Ref<Engine::RectTransform> youMarker;  // shown on the local figure's tag only
    Engine::Ref<Engine::Image> youBadge;           // tinted with the figure's colour
    Engine::Ref<Engine::Image> youArrow;           // tinted with the figure's colour
    Engine::Ref<Engine::CanvasGroup> canvasGroup;  // dims the tag of a dead figure
    float heightAboveTarget = 1.4f;  // world units from the figure's camera target up to the tag
    float deadAlpha = 0.35f;         // opacity of a dead figure's tag

    // Names and tints the tag once and marks it "YOU" when the figure is this participant's.
    void SetPlayer(Game::Scripts::Player& player);
    Game::Scripts::Player* GetPlayer() const { return _player.Get(); }
    bool ShowsYou() const;
    std::string ShownName() const;

    void LateUpdate() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    void Follow(const Game::Scripts::Player& player);

    Engine::Ref<Game::Scripts::Player> _player;
};
