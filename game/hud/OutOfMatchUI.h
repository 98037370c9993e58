#pragma once
// What a participant whose figure is out sees while the match goes on without it: "You are out
// — N left", N the figures still standing, kept current as more of them fall. Only where the
// rules put figures out (a RoyalManager beside the PvpManager); gone once the match is decided.

#include "game/core/GameEvents.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/ui/Text.h"

class OutOfMatchUI : public Engine::Behaviour {
public:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_message", _message);
        v.Field("_backdrop", _backdrop);
    }

private:
    void OnPlayerDeath(const PlayerDeath& e);
    void OnGameEnded(const GameEnded& e);
    void Refresh();
    void Show(const std::string& text);

    Engine::Ref<Engine::Text> _message;
    Engine::Ref<Engine::GameObject> _backdrop;  // shown with the message, so it reads over the arena
    bool _ended = false;
};
