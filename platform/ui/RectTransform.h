#pragma once
// The placement of a UI element: a rectangle anchored to its parent's rectangle. The object's
// Transform stays the hierarchy and holds the element's pivot position (local position = the
// pivot in the parent's space, whose origin is the parent's pivot); this component adds the
// anchors, the pivot and the size, and keeps the position anchored when the parent's
// rectangle changes. Under the screen canvas world positions are screen pixels, origin at the
// lower-left corner.
//
//   size             = parent size * (anchorMax - anchorMin) + sizeDelta
//   pivot position   = lerp(anchor min point, anchor max point, pivot) + anchoredPosition
//
// Moving the Transform directly moves the element; its anchoredPosition follows. A file's
// anchoredPosition places the element on first use unless its position was set after loading.

#include <array>
#include <optional>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class RectTransform : public Component {
public:
    Vec2 GetAnchorMin() { return m_anchorMin; }
    Vec2 GetAnchorMax() { return m_anchorMax; }
    Vec2 GetPivot() { return m_pivot; }
    Vec2 GetSizeDelta() { return m_sizeDelta; }
    // Each setter keeps the others' values (changing anchors keeps anchoredPosition and sizeDelta).
    void SetAnchorMin(Vec2 anchorMin);
    void SetAnchorMax(Vec2 anchorMax);
    void SetAnchors(Vec2 anchorMin, Vec2 anchorMax);
    void SetPivot(Vec2 pivot);
    void SetSizeDelta(Vec2 sizeDelta);

    Vec2 GetAnchoredPosition();
    void SetAnchoredPosition(Vec2 position);
    // Edges relative to the anchors: lower-left and upper-right.
    Vec2 GetOffsetMin();
    Vec2 GetOffsetMax();
    void SetOffsetMin(Vec2 offset);
    void SetOffsetMax(Vec2 offset);

    // The rectangle in the element's own space (the pivot is the origin).
    Rect GetRect();
    Vec2 GetSize() { return GetRect().Size(); }
    // Corners in the element's own space and in world space (screen pixels under a canvas),
    // in the order lower-left, upper-left, upper-right, lower-right.
    std::array<Vec3, 4> GetLocalCorners();
    std::array<Vec3, 4> GetWorldCorners();
    void GetWorldCorners(Vec3 (&corners)[4]);
    // Whether a world point (a screen pixel under a canvas) lies inside the world rectangle.
    bool ContainsWorldPoint(Vec2 point);

    // The parent's RectTransform, or null at the top of a UI tree.
    RectTransform* GetParentRect() const;

    // Brings the local position in step with the parent's rectangle. Every getter and setter
    // does this first; the toolkit calls it for every element before layout, hit tests and
    // drawing. Cheap when nothing that sizes rectangles changed since the last time.
    void Sync();

    // Placed as soon as it exists (after loading and any placement of the new instance).
    void Awake() override;
    void VisitFields(FieldVisitor& v);

private:
    friend class Canvas;

    // The parent's rectangle (own space of the parent) and this element's anchor reference
    // point in it; a free element (no parent rectangle) anchors to its parent's origin.
    void ParentRect(Rect& parentRect, Vec2& reference);
    // After a change of anchors, pivot or size: every rectangle is measured again.
    void Changed();
    // The Canvas on this object (told by the canvas when it wakes), or null.
    Canvas* OwnCanvas();
    void SetOwnCanvas(Canvas* canvas);

    Vec2 m_anchorMin{0.5f, 0.5f};
    Vec2 m_anchorMax{0.5f, 0.5f};
    Vec2 m_pivot{0.5f, 0.5f};
    Vec2 m_sizeDelta{100, 100};
    Vec2 m_size{100, 100};  // as of the last Sync

    // Placement state: the anchor reference point last applied to the local position.
    bool m_placed = false;
    const Transform* m_placedParent = nullptr;
    Vec2 m_appliedReference;
    std::optional<Vec2> m_loadedAnchoredPosition;
    Vec3 m_localPositionAtLoad;
    uint64_t m_syncVersion = 0;
    mutable const Transform* m_parentRectOf = nullptr;
    mutable Ref<RectTransform> m_parentRect;
    Ref<Canvas> m_canvas;
    bool m_canvasKnown = false;
    bool m_syncing = false;
};

// The RectTransform of a UI object, added when missing (objects made in code).
RectTransform& RequireRectTransform(GameObject& object);

}  // namespace Engine
