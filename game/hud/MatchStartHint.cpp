#include "game/hud/MatchStartHint.h"

#include "modules/event_manager/EventManager.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TweenRunner.h"

using namespace Engine;
using QEventManager::EventManager;

void MatchStartHint::VisitFields(FieldVisitor& v) {
    v.Field("canvasGroup", canvasGroup);
    v.Field("seconds", seconds, {.min = 0, .max = 600});
    v.Field("fadeDuration", fadeDuration, {.min = 0, .max = 60});
}

void MatchStartHint::Awake() {
    if (!canvasGroup) Engine::Debug::LogWarning("MatchStartHint has no canvasGroup: the line cannot be shown", this);
    SetAlpha(0);
}

void MatchStartHint::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&MatchStartHint::OnMatchStarted>(this));
}

void MatchStartHint::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&MatchStartHint::OnMatchStarted>(this));
}

void MatchStartHint::OnMatchStarted(const MatchStarted&) {
    if (m_shown) return;  // once per scene load
    m_shown = true;
    StartRoutine(ShowForAWhile());
}

Routine MatchStartHint::ShowForAWhile() {
    SetAlpha(1);
    co_await WaitForSeconds{seconds};
    CanvasGroup* group = canvasGroup.Get();
    if (!group) co_return;
    Ref<GameObject> line(&GetGameObject());
    GetRuntime().Static<TweenRunner>()
        .To<float>([group] { return group->GetAlpha(); }, [group](float a) { group->SetAlpha(a); }, 0.0f, fadeDuration)
        .SetTarget(TweenId(group))
        .OnComplete([line] {
            if (GameObject* done = line.Get()) done->SetActive(false);
        });
}

void MatchStartHint::SetAlpha(float alpha) {
    if (CanvasGroup* group = canvasGroup.Get()) group->SetAlpha(alpha);
}
