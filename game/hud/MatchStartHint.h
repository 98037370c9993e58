#pragma once
// A line telling a newcomer what to do, shown when the match begins (the countdown's end) and
// kept for a few seconds of game time before it fades away; hidden before the start. Once per
// scene load.

#include "game/core/GameEvents.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/CanvasGroup.h"

class MatchStartHint : public Engine::Behaviour {
public:
    Engine::Ref<Engine::CanvasGroup> canvasGroup;  // the line as a whole
    float seconds = 5;        // s of game time it stays after the start
    float fadeDuration = 0.5f;  // s, the fade at the end

    bool Shown() const { return m_shown; }

    void OnMatchStarted(const MatchStarted& e);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Routine ShowForAWhile();
    void SetAlpha(float alpha);

    bool m_shown = false;
};
