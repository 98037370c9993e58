/*
 * Keeps an element's size and local position in step with its parent's rectangle, its anchors and
 * its pivot. Work is done on demand: readers and setters call Sync, which asks the parent for its
 * rectangle, so the chain above is brought up to date first. The layout version held by UiSystem
 * tells whether a stored result is still current. The position itself lives in the Transform; the
 * anchored position is that minus the reference point last applied, so code may move the Transform
 * directly and the two still agree. A root canvas takes its placement from the screen instead.
 */
#include "platform/ui/RectTransform.h"

#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

namespace {

constexpr Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

Vec2 LerpPerAxis(Vec2 a, Vec2 b, Vec2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

}  // namespace

RectTransform& RequireRectTransform(GameObject& object) {
    if (RectTransform* rect = object.GetComponent<RectTransform>()) return *rect;
    return object.AddComponent<RectTransform>();
}

RectTransform* RectTransform::GetParentRect() const {
    Transform* parent = GetTransform().GetParent();
    if (!parent) return nullptr;
    // Remembered while the parent stays; a missing one is looked up again (it may be added).
    if (parent == m_parentRectOf)
        if (RectTransform* known = m_parentRect.Get()) return known;
    m_parentRectOf = parent;
    m_parentRect.Reset(parent->GetGameObject().GetComponent<RectTransform>());
    return m_parentRect.Get();
}

Canvas* RectTransform::OwnCanvas() {
    // The flag lets a missing canvas be remembered too, so plain elements are searched only once.
    // SetOwnCanvas must therefore report later changes.
    if (!m_canvasKnown) {
        m_canvas.Reset(GetGameObject().GetComponent<Canvas>());
        m_canvasKnown = true;
    }
    return m_canvas.Get();
}

void RectTransform::SetOwnCanvas(Canvas* canvas) {
    m_canvas.Reset(canvas);
    m_canvasKnown = true;
}

void RectTransform::ParentRect(Rect& parentRect, Vec2& reference) {
    // Without a parent rectangle the anchors collapse to the origin and the size is just the size
    // delta.
    parentRect = {};
    if (RectTransform* parent = GetParentRect()) parentRect = parent->GetRect();
    Vec2 anchorMinPoint = parentRect.Min() + Mul(parentRect.Size(), m_anchorMin);
    Vec2 anchorMaxPoint = parentRect.Min() + Mul(parentRect.Size(), m_anchorMax);
    // In a parent spanning -100 to 100, anchors 0.25 and 0.75 lie at -50 and 50; a size delta of
    // -20 then gives a width of 80.
    m_size = (anchorMaxPoint - anchorMinPoint) + m_sizeDelta;
    // The point anchored positions count from: the pivot's place between the two anchor points,
    // which is the anchor itself when both coincide.
    reference = LerpPerAxis(anchorMinPoint, anchorMaxPoint, m_pivot);
}

void RectTransform::Sync() {
    // A parent chain that loops back through a sync (a canvas asking its own rect) stops here.
    if (m_syncing) return;
    Transform& t = GetTransform();
    const Transform* parent = t.GetParent();
    // Rectangles only change with the layout version; moving Transforms leaves them as they are.
    const uint64_t version = GetRuntime().Static<UiSystem>().LayoutVersion();
    // The parent is compared as well, so a move to another parent is noticed even if the version
    // has not changed.
    if (m_placed && m_syncVersion == version && parent == m_placedParent) return;
    // Set before the canvas and parent are asked, since either may come back to this element; such
    // a nested call sees the last computed size.
    m_syncing = true;
    Canvas* canvas = OwnCanvas();
    if (canvas && canvas->IsRootCanvas()) {
        canvas->PlaceOnScreen(*this);
        m_syncVersion = version;
        m_syncing = false;
        return;
    }
    Rect parentRect;
    Vec2 reference;
    ParentRect(parentRect, reference);

    Vec3 local = t.GetLocalPosition();
    if (!m_placed) {
        // A position set after loading (an instantiation at a point) wins over the file's.
        if (m_loadedAnchoredPosition && local == m_localPositionAtLoad) {
            local.x = reference.x + m_loadedAnchoredPosition->x;
            local.y = reference.y + m_loadedAnchoredPosition->y;
            t.SetLocalPosition(local);
        }
        m_placed = true;
        m_placedParent = parent;
    } else if (parent != m_placedParent) {
        // Re-parented: the Transform already holds the placement to keep; the subtree below
        // may have changed size with it.
        m_placedParent = parent;
        GetRuntime().Static<UiSystem>().InvalidateLayout();
    } else if (reference != m_appliedReference) {
        // Moves by the change in reference, which keeps the anchored position: if a right-edge
        // anchor goes from 100 to 150, a local x of 80 becomes 130.
        local.x += reference.x - m_appliedReference.x;
        local.y += reference.y - m_appliedReference.y;
        t.SetLocalPosition(local);
    }
    m_appliedReference = reference;
    m_syncVersion = version;
    m_syncing = false;
}

void RectTransform::Awake() {
    // Children below may have measured a parent without a rectangle until now.
    GetRuntime().Static<UiSystem>().InvalidateLayout();
    Sync();
}

void RectTransform::Changed() {
    // Invalidating must come first, or Sync would find its version current and return without
    // measuring.
    GetRuntime().Static<UiSystem>().InvalidateLayout();
    Sync();
}

void RectTransform::SetAnchorMin(Vec2 anchorMin) {
    SetAnchors(anchorMin, m_anchorMax);
}

void RectTransform::SetAnchorMax(Vec2 anchorMax) {
    SetAnchors(m_anchorMin, anchorMax);
}

void RectTransform::SetAnchors(Vec2 anchorMin, Vec2 anchorMax) {
    // Settles the position under the old anchors, so that Changed shifts it by exactly the
    // difference between the old and new reference.
    Sync();
    if (anchorMin == m_anchorMin && anchorMax == m_anchorMax) return;
    m_anchorMin = anchorMin;
    m_anchorMax = anchorMax;
    Changed();
}

void RectTransform::SetPivot(Vec2 pivot) {
    Sync();
    if (pivot == m_pivot) return;
    // With coinciding anchors the reference stays put, so the Transform does not move and the
    // rectangle shifts around it: a width of 100 goes from -50..50 to 0..100 when the pivot goes
    // from 0.5 to 0.
    m_pivot = pivot;
    Changed();
}

void RectTransform::SetSizeDelta(Vec2 sizeDelta) {
    Sync();
    if (sizeDelta == m_sizeDelta) return;
    m_sizeDelta = sizeDelta;
    Changed();
}

Vec2 RectTransform::GetAnchoredPosition() {
    Sync();
    return GetTransform().GetLocalPosition().XY() - m_appliedReference;
}

void RectTransform::SetAnchoredPosition(Vec2 position) {
    // Needed even for a plain write, because a stale reference would put the element in the wrong
    // place. The layout is not invalidated, since moving an element changes no rectangle.
    Sync();
    Vec3 local = GetTransform().GetLocalPosition();
    local.x = m_appliedReference.x + position.x;
    local.y = m_appliedReference.y + position.y;
    GetTransform().SetLocalPosition(local);
}

Vec2 RectTransform::GetOffsetMin() {
    Vec2 anchored = GetAnchoredPosition();
    return anchored - Mul(m_sizeDelta, m_pivot);
}

Vec2 RectTransform::GetOffsetMax() {
    Vec2 anchored = GetAnchoredPosition();
    return anchored + Mul(m_sizeDelta, Vec2::One() - m_pivot);
}

void RectTransform::SetOffsetMin(Vec2 offset) {
    Vec2 change = offset - GetOffsetMin();
    Vec2 anchored = GetAnchoredPosition();
    // Moves the lower-left corner and keeps the upper-right one. With width 100, pivot 0.5 and
    // position 0, moving the left offset from -50 to -30 gives width 80 and position 10, so the
    // right side stays at 50.
    SetSizeDelta(m_sizeDelta - change);
    SetAnchoredPosition(anchored + Mul(change, Vec2::One() - m_pivot));
}

void RectTransform::SetOffsetMax(Vec2 offset) {
    Vec2 change = offset - GetOffsetMax();
    Vec2 anchored = GetAnchoredPosition();
    // The mirror case: moving the right offset from 50 to 70 gives width 120 and position 10, so
    // the left side stays at -50.
    SetSizeDelta(m_sizeDelta + change);
    SetAnchoredPosition(anchored + Mul(change, m_pivot));
}

Rect RectTransform::GetRect() {
    Sync();
    // The pivot is the origin of this space: size 100x40 with pivot (0.5, 0) spans x -50..50 and y
    // 0..40.
    return {-m_pivot.x * m_size.x, -m_pivot.y * m_size.y, m_size.x, m_size.y};
}

std::array<Vec3, 4> RectTransform::GetLocalCorners() {
    Rect r = GetRect();
    // Lower left, upper left, upper right, lower right. ContainsWorldPoint relies on neighbours in
    // this order sharing an edge.
    return {Vec3{r.x, r.y, 0}, Vec3{r.x, r.y + r.height, 0}, Vec3{r.x + r.width, r.y + r.height, 0},
            Vec3{r.x + r.width, r.y, 0}};
}

std::array<Vec3, 4> RectTransform::GetWorldCorners() {
    std::array<Vec3, 4> corners = GetLocalCorners();
    const Transform& t = GetTransform();
    for (Vec3& c : corners) c = t.TransformPoint(c);
    return corners;
}

void RectTransform::GetWorldCorners(Vec3 (&corners)[4]) {
    std::array<Vec3, 4> world = GetWorldCorners();
    for (size_t i = 0; i < 4; ++i) corners[i] = world[i];
}

bool RectTransform::ContainsWorldPoint(Vec2 point) {
    std::array<Vec3, 4> c = GetWorldCorners();
    // Inside a convex quad: on the same side of all four edges (rotation and mirroring allowed).
    int positive = 0, negative = 0;
    for (size_t i = 0; i < 4; ++i) {
        Vec2 a = c[i].XY(), b = c[(i + 1) % 4].XY();
        // The sign tells which side of the edge the point is on. Zero counts for neither side, so
        // points on the border are inside.
        float cross = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
        if (cross > 0) ++positive;
        else if (cross < 0) ++negative;
    }
    // The cross product of the diagonals is twice the area. A quad collapsed to a line or point is
    // refused here, as its zero cross products would otherwise pass the side test.
    float area = std::fabs((c[2].x - c[0].x) * (c[1].y - c[3].y) - (c[1].x - c[3].x) * (c[2].y - c[0].y));
    return area > 1e-6f && (positive == 0 || negative == 0);
}

void RectTransform::VisitFields(FieldVisitor& v) {
    v.Field("anchorMin", m_anchorMin, {.min = -100, .max = 100});
    v.Field("anchorMax", m_anchorMax, {.min = -100, .max = 100});
    v.Field("pivot", m_pivot, {.min = -100, .max = 100});
    v.Field("sizeDelta", m_sizeDelta, {.min = -1e6, .max = 1e6});
    if (v.IsReading()) {
        // NaN marks the field as absent, so data without an anchored position leaves the
        // Transform's own position in force.
        Vec2 anchored{NAN, NAN};
        v.Field("anchoredPosition", anchored, {.min = -1e6, .max = 1e6});
        if (!std::isnan(anchored.x)) {
            m_loadedAnchoredPosition = anchored;
            m_localPositionAtLoad = GetTransform().GetLocalPosition();
        }
    } else {
        // Derived from the current Transform when writing, so direct moves are saved too.
        Vec2 anchored = GetAnchoredPosition();
        v.Field("anchoredPosition", anchored, {.min = -1e6, .max = 1e6});
    }
}

}  // namespace Engine
