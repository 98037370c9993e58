#pragma once
// The screen canvas: the root of a UI tree drawn over the screen. Its rectangle covers the
// screen, and its scale (from a CanvasScaler beside it, else 1) turns canvas units into
// pixels, so that world positions under it are screen pixels with the origin at the
// lower-left corner. Root canvases draw in ascending sorting order, then in creation order;
// a canvas under another canvas is an ordinary element of its parent's tree.

#include "platform/assets/FieldVisitor.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Component.h"
#include "platform/ui/UiTypes.h"

namespace Engine {

class RectTransform;
class Runtime;

class Canvas : public Behaviour {
public:
    int GetSortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }

    // Canvas units to screen pixels (of the root canvas above this one).
    float GetScaleFactor();
    // The screen rectangle in pixels that the canvas covers.
    Vec2 GetScreenSize() const;
    bool IsRootCanvas() const;
    // The top-most canvas of this one's tree (itself when it is a root).
    Canvas* GetRootCanvas();

    // Places every canvas tree, runs layout groups and button tints now, instead of at the next
    // input sample or drawn frame; for code that reads positions right after changing a tree.
    static void ForceUpdateCanvases(Runtime& runtime);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(FieldVisitor& v) { v.Field("sortingOrder", m_sortingOrder, SORTING_ORDER_LIMITS); }

private:
    friend class RectTransform;
    // Sets the root's Transform (screen centre, scale) and rectangle (the screen in canvas units).
    void PlaceOnScreen(RectTransform& rect);

    int m_sortingOrder = 0;
};

}  // namespace Engine
