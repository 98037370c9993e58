#pragma once
// The Leave control of every match scene: its button and the Escape key leave the match at any
// moment, as the finish screen's "Back to menu" does (the room is left as inactive and the menu
// follows; a scene played by itself takes its own way there). Once the match has ended the
// finish screen's button takes over and this one steps aside; Escape still leaves.

#include "game/core/GameEvents.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/ui/Button.h"

class MatchLeaveControl : public Engine::Behaviour {
public:
    // Leaves the match through the scene's HUD.
    void Leave();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("_leaveButton", _leaveButton); }

private:
    void OnGameEnded(const GameEnded& e);

    Engine::Ref<Engine::Button> _leaveButton;
};
