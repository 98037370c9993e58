/*
 * Places the active children of an element one after another along the group's axis. A first pass
 * measures each child and decides its size and the cell it occupies; a second turns these into
 * anchors, size and position. Both passes work in along and across terms, so one routine serves
 * rows and columns, and only the last steps convert back to x and y. Offsets are measured from the
 * top-left corner with y downward, and the sign is flipped when the position is set.
 */
#include "platform/ui/LayoutGroup.h"

#include <vector>

#include "platform/runtime/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

namespace {
// Size along (0) or across (1) the layout axis, for a horizontal or vertical group.
float Along(Vec2 v, bool horizontal) { return horizontal ? v.x : v.y; }
float Across(Vec2 v, bool horizontal) { return horizontal ? v.y : v.x; }
}  // namespace

void LayoutGroup::Apply() {
    RectTransform* self = GetGameObject().GetComponent<RectTransform>();
    if (!self) return;
    std::vector<RectTransform*> children;
    for (Transform* child : GetTransform().Children()) {
        GameObject& object = child->GetGameObject();
        // Tests the child's own flag, so a layout can be computed while an ancestor is inactive.
        if (!object.IsActiveSelf()) continue;
        if (RectTransform* rect = object.GetComponent<RectTransform>()) children.push_back(rect);
    }
    if (children.empty()) return;

    const bool horizontal = m_axis == LayoutAxis::Horizontal;
    const bool controlAlong = horizontal ? m_childControlWidth : m_childControlHeight;
    const bool controlAcross = horizontal ? m_childControlHeight : m_childControlWidth;
    const bool expandAlong = horizontal ? m_childForceExpandWidth : m_childForceExpandHeight;
    const bool expandAcross = horizontal ? m_childForceExpandHeight : m_childForceExpandWidth;

    Rect r = self->GetRect();
    // Inner area measured from the top-left corner, y downward.
    const float innerWidth = r.width - float(m_padding.left + m_padding.right);
    const float innerHeight = r.height - float(m_padding.top + m_padding.bottom);
    const float innerAlong = horizontal ? innerWidth : innerHeight;
    const float innerAcross = horizontal ? innerHeight : innerWidth;
    const float alignAlong = horizontal ? HorizontalFraction(m_childAlignment) : VerticalFractionFromTop(m_childAlignment);
    const float alignAcross = horizontal ? VerticalFractionFromTop(m_childAlignment) : HorizontalFraction(m_childAlignment);

    const float count = float(children.size());
    // The equal part of the length left after spacing: 320 units, three children and spacing 10
    // give (320 - 20) / 3 = 100. It stops at zero when spacing uses up the length.
    const float share = std::max(0.0f, (innerAlong - m_spacing * (count - 1)) / count);
    std::vector<float> cells, sizes;
    float total = 0;
    for (RectTransform* child : children) {
        float own = Along(child->GetSize(), horizontal);
        // A child is resized only when control and expand are both set. With expand alone it keeps
        // its size inside the larger cell; a child larger than its share widens the cell instead.
        float size = controlAlong && expandAlong ? share : own;
        float cell = expandAlong ? std::max(share, size) : size;
        sizes.push_back(size);
        cells.push_back(cell);
        total += cell;
    }
    total += m_spacing * (count - 1);
    // Negative when the cells overflow: a length of 100, a total of 140 and a fraction of 0.5 give
    // -20, so both ends stick out equally.
    float pos = (innerAlong - total) * alignAlong;  // zero when the cells fill the length

    for (size_t i = 0; i < children.size(); ++i) {
        RectTransform& child = *children[i];
        // Read before the anchors change below, because the size of a stretched child depends on
        // its anchors.
        float across = controlAcross && expandAcross ? innerAcross : Across(child.GetSize(), horizontal);
        // A 60 wide child in a 100 wide cell with fraction 0.5 sits 20 into the cell.
        float alongOffset = pos + (cells[i] - sizes[i]) * alignAlong;
        float acrossOffset = (innerAcross - across) * alignAcross;
        pos += cells[i] + m_spacing;

        float left = float(m_padding.left) + (horizontal ? alongOffset : acrossOffset);
        float top = float(m_padding.top) + (horizontal ? acrossOffset : alongOffset);
        Vec2 size = horizontal ? Vec2{sizes[i], across} : Vec2{across, sizes[i]};
        Vec2 pivot = child.GetPivot();
        // Anchors come first: once they coincide, the size delta is the full size and the anchored
        // position counts from the parent's top-left corner. On a settled layout this call and the
        // next find nothing changed and return early.
        child.SetAnchors({0, 1}, {0, 1});
        child.SetSizeDelta(size);
        // The position is that of the pivot, not the corner: left 30, top 5, size 60x20 and a
        // centred pivot give (60, -15).
        child.SetAnchoredPosition({left + pivot.x * size.x, -(top + (1 - pivot.y) * size.y)});
    }
}

void LayoutGroup::VisitFields(FieldVisitor& v) {
    v.Field("padding", m_padding);
    v.Field("spacing", m_spacing, {.min = -1e5, .max = 1e5});
    v.Field("childAlignment", m_childAlignment);
    v.Field("childControlWidth", m_childControlWidth);
    v.Field("childControlHeight", m_childControlHeight);
    v.Field("childForceExpandWidth", m_childForceExpandWidth);
    v.Field("childForceExpandHeight", m_childForceExpandHeight);
}

}  // namespace Engine
