#pragma once
// Opacity and input for a whole subtree: alpha multiplies the opacity of every element below;
// interactable=false makes the buttons and sliders below ignore the pointer; blocksRaycasts=false
// lets the pointer pass through the elements below to whatever lies under them. Groups combine
// down the hierarchy unless one ignores its parents' groups.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"

namespace Engine {

class CanvasGroup : public Behaviour {
public:
    float GetAlpha() const { return m_alpha; }
    void SetAlpha(float alpha) { m_alpha = Mathf::Clamp01(alpha); }
    bool IsInteractable() const { return m_interactable; }
    void SetInteractable(bool interactable) { m_interactable = interactable; }
    bool GetBlocksRaycasts() const { return m_blocksRaycasts; }
    void SetBlocksRaycasts(bool blocks) { m_blocksRaycasts = blocks; }
    bool GetIgnoreParentGroups() const { return m_ignoreParentGroups; }
    void SetIgnoreParentGroups(bool ignore) { m_ignoreParentGroups = ignore; }

    void VisitFields(FieldVisitor& v) {
        v.Field("alpha", m_alpha);
        v.Field("interactable", m_interactable);
        v.Field("blocksRaycasts", m_blocksRaycasts);
        v.Field("ignoreParentGroups", m_ignoreParentGroups);
        if (v.IsReading()) m_alpha = Mathf::Clamp01(m_alpha);
    }

private:
    float m_alpha = 1;
    bool m_interactable = true;
    bool m_blocksRaycasts = true;
    bool m_ignoreParentGroups = false;
};

// What the groups above an object (and on it) allow, combined.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    // This state with one more group applied below it.
    GroupState With(const CanvasGroup& group) const;
};

// The combined state of every enabled group on `object` and above it.
GroupState GroupStateOf(const GameObject& object);

}  // namespace Engine
