#pragma once
// The name tags of a match, in every match scene: one tag from the template over every figure
// as it spawns, its own participant's figure marked "YOU". Beside the UIManager, whose bars and
// indicators are the ball mode's alone.

#include <vector>

#include "game/core/GameEvents.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/RectTransform.h"

class PlayerTagUI;

class PlayerTagsUI : public Engine::Behaviour {
public:
    Engine::TemplateRef playerTagTemplate;
    Engine::Ref<Engine::RectTransform> playerTagContainer;  // parent of the others' tags
    // Parent of the own figure's tag, drawn after the others so that the YOU marker is never
    // hidden behind another tag; the others' container when not set.
    Engine::Ref<Engine::RectTransform> ownTagContainer;
    // The tags made, one per spawned figure.
    std::vector<Engine::Ref<PlayerTagUI>> playerTags;

    // The tag over the figure, or none.
    PlayerTagUI* TagOf(const Game::Scripts::Player* player) const;

    void OnPlayerSpawned(const PlayerSpawned& e);

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(Engine::FieldVisitor& v);
};
