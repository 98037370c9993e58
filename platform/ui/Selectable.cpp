/*
 * Works out which tint a pointer-operated element's graphic shows, and keeps the element
 * registered with the UiSystem while it is enabled. The pressed state is not stored here: it is
 * asked of the UiSystem each time, so RefreshTint derives the tint afresh on every call.
 */
#include "platform/ui/Selectable.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

bool Selectable::IsInteractable() const {
    return m_interactable && GroupStateOf(GetGameObject()).interactable;
}

Graphic* Selectable::GetTargetGraphic() const {
    if (m_targetGraphic.WasSet()) return m_targetGraphic.Get();
    return GetGameObject().GetComponent<Graphic>();
}

bool Selectable::IsPressed() const {
    return GetRuntime().Static<UiSystem>().PressedSelectable() == this;
}

// The order of the tests is the priority: a disabled component leaves its graphic untinted, and a
// non-interactable one shows the disabled colour even while it is still held.
void Selectable::RefreshTint() {
    Graphic* graphic = GetTargetGraphic();
    if (!graphic) return;
    if (!IsActiveAndEnabled()) graphic->SetStateTint(Color::White());
    else if (!IsInteractable()) graphic->SetStateTint(m_disabledColor);
    else graphic->SetStateTint(IsPressed() ? m_pressedColor : m_normalColor);
}

void Selectable::OnEnable() {
    GetRuntime().Static<UiSystem>().AddSelectable(*this);
    RefreshTint();
}

void Selectable::OnDisable() {
    GetRuntime().Static<UiSystem>().RemoveSelectable(*this);
    if (Graphic* graphic = GetTargetGraphic()) graphic->SetStateTint(Color::White());
}

void Selectable::VisitSelectableFields(FieldVisitor& v) {
    v.Field("interactable", m_interactable);
    v.Field("targetGraphic", m_targetGraphic);
    v.Field("normalColor", m_normalColor);
    v.Field("pressedColor", m_pressedColor);
    v.Field("disabledColor", m_disabledColor);
}

}  // namespace Engine
