#include "game/hud/PlayerTagsUI.h"

#include "game/hud/PlayerTagUI.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using Game::Scripts::Player;
using QEventManager::EventManager;

void PlayerTagsUI::VisitFields(Engine::FieldVisitor& v) {
    v.Field("playerTagTemplate", playerTagTemplate);
    v.Field("playerTagContainer", playerTagContainer);
    v.Field("ownTagContainer", ownTagContainer);
}

void PlayerTagsUI::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&PlayerTagsUI::OnPlayerSpawned>(this));
}

void PlayerTagsUI::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&PlayerTagsUI::OnPlayerSpawned>(this));
}

PlayerTagUI* PlayerTagsUI::TagOf(const Player* player) const {
    for (const Engine::Ref<PlayerTagUI>& tag : playerTags)
        if (tag && tag->GetPlayer() == player) return tag.Get();
    return nullptr;
}

void PlayerTagsUI::OnPlayerSpawned(const PlayerSpawned& e) {
    if (!e.player || TagOf(e.player)) return;
    if (!playerTagTemplate.IsSet()) {
        Engine::Debug::LogWarning(
            "PlayerTagsUI has no playerTagTemplate: no tag for " + e.player->GetGameObject().Name(), this);
        return;
    }
    Engine::RectTransform* parent = playerTagContainer.Get();
    if (e.player->IsMine() && ownTagContainer) parent = ownTagContainer.Get();
    auto* tag = GetRuntime().Static<Engine::Assets>().InstantiateAs<PlayerTagUI>(
        playerTagTemplate, parent ? &parent->GetTransform() : &GetTransform());
    if (!tag) return;  // the template loader logged why
    tag->SetPlayer(*e.player);
    playerTags.emplace_back(tag);
}
