#include "game/hud/PlayerTagUI.h"

#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "game/player/PlayerIdentity.h"
#include "platform/render/Camera.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using Game::Scripts::Player;

void PlayerTagUI::VisitFields(Engine::FieldVisitor& v) {
    v.Field("rectTransform", rectTransform);
    v.Field("nameText", nameText);
    v.Field("youMarker", youMarker);
    v.Field("youBadge", youBadge);
    v.Field("youArrow", youArrow);
    v.Field("canvasGroup", canvasGroup);
    v.Field("heightAboveTarget", heightAboveTarget, {.min = -100, .max = 100});
    v.Field("deadAlpha", deadAlpha, {.min = 0, .max = 1});
}

void PlayerTagUI::SetPlayer(Player& player) {
    _player.Reset(&player);
    Engine::Color colour = PlayerColor(player);
    if (Engine::Text* text = nameText.Get()) {
        text->SetText(PlayerName(player));
        text->SetColor(colour);
    } else {
        Engine::Debug::LogWarning("PlayerTagUI has no nameText: the tag of " + player.GetGameObject().Name() +
                                      " shows no name",
                                  this);
    }
    for (const Engine::Ref<Engine::Image>* image : {&youBadge, &youArrow})
        if (Engine::Image* i = image->Get()) i->SetColor(colour);
    if (Engine::RectTransform* you = youMarker.Get()) you->GetGameObject().SetActive(player.IsMine());
    Follow(player);
}

bool PlayerTagUI::ShowsYou() const {
    const Engine::RectTransform* you = youMarker.Get();
    return you && you->GetGameObject().IsActiveInHierarchy();
}

std::string PlayerTagUI::ShownName() const {
    const Engine::Text* text = nameText.Get();
    return text ? text->GetText() : std::string();
}

void PlayerTagUI::Follow(const Player& player) {
    Engine::Transform* target = player.CameraTarget();
    Engine::Camera* camera = Engine::Camera::Main(GetRuntime());
    if (!target || !camera || !rectTransform) return;
    Engine::Vec3 above = target->GetPosition() + Engine::Vec3{0, heightAboveTarget, 0};
    Engine::Vec3 s = camera->WorldToScreenPoint(above);
    rectTransform->GetTransform().SetPosition({s.x, s.y, 0});
}

void PlayerTagUI::LateUpdate() {
    Player* player = _player.Get();
    if (!player) {
        // The figure left with its participant; so does its tag.
        if (_player.WasSet()) GetRuntime().Destroy(GetGameObject());
        return;
    }
    if (Engine::CanvasGroup* group = canvasGroup.Get()) group->SetAlpha(player->IsDead() ? deadAlpha : 1);
    Follow(*player);
}
