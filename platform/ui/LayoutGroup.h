#pragma once
// Lays the active children out in a row (horizontal) or a column (vertical) inside the
// element's rectangle, less the padding: one after another with spacing, aligned by
// childAlignment. With force-expand each child gets an equal cell of the free length; with
// child control a child is sized to its cell (along the axis) or to the inner height or width
// (across it). Children are anchored to the top-left corner. Runs before hit tests and drawing,
// and on Canvas::ForceUpdateCanvases.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class LayoutGroup : public Behaviour {
public:
    explicit LayoutGroup(LayoutAxis axis) : m_axis(axis) {}

    LayoutAxis GetAxis() const { return m_axis; }
    RectOffset GetPadding() const { return m_padding; }
    void SetPadding(RectOffset padding) { m_padding = padding; }
    float GetSpacing() const { return m_spacing; }
    void SetSpacing(float spacing) { m_spacing = spacing; }
    TextAnchor GetChildAlignment() const { return m_childAlignment; }
    void SetChildAlignment(TextAnchor alignment) { m_childAlignment = alignment; }
    void SetChildControl(bool width, bool height) { m_childControlWidth = width, m_childControlHeight = height; }
    void SetChildForceExpand(bool width, bool height) { m_childForceExpandWidth = width, m_childForceExpandHeight = height; }

    // Places the children now.
    void Apply();

    void VisitFields(FieldVisitor& v);

private:
    LayoutAxis m_axis;
    RectOffset m_padding;
    float m_spacing = 0;
    TextAnchor m_childAlignment = TextAnchor::UpperLeft;
    bool m_childControlWidth = false;
    bool m_childControlHeight = false;
    bool m_childForceExpandWidth = true;
    bool m_childForceExpandHeight = true;
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    HorizontalLayoutGroup() : LayoutGroup(LayoutAxis::Horizontal) {}
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    VerticalLayoutGroup() : LayoutGroup(LayoutAxis::Vertical) {}
};

}  // namespace Engine
