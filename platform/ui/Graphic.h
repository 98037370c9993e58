#pragma once
// Base of everything the canvas draws (images, texts): a colour, whether the pointer can hit
// it, and the tint its button applies (pressed, disabled). Drawn in hierarchy order, parents
// before children, so later elements lie on top and win hit tests.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

class UiMesh;
class UiFonts;

// What the painter passes down while it walks a canvas.
struct PaintContext {
    UiMesh& mesh;
    UiFonts& fonts;
    float alpha = 1;         // the canvas groups above
    float canvasScale = 1;   // canvas units to pixels
    bool drawText = true;    // false when glyph bitmaps cannot be drawn (no texture)
};

// The element's own plane mapped to the screen (an affine map, so three points fix it).
struct PlaneToScreen {
    Vec2 origin, xAxis, yAxis;
    explicit PlaneToScreen(const Transform& transform);
    Vec2 operator()(Vec2 local) const { return origin + xAxis * local.x + yAxis * local.y; }
};

class Graphic : public Behaviour {
public:
    Color GetColor() const { return m_color; }
    void SetColor(Color color) { m_color = color; }
    bool IsRaycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool target) { m_raycastTarget = target; }
    // Set by the element's button or slider; multiplies the colour when drawn.
    Color GetStateTint() const { return m_stateTint; }
    void SetStateTint(Color tint) { m_stateTint = tint; }
    // The colour drawn: colour x tint, with the groups' alpha.
    Color DrawColor(float groupAlpha) const;

    // The object's RectTransform (added when it has none).
    RectTransform& GetRectTransform();

    // Adds this graphic's triangles for the current frame.
    virtual void Paint(PaintContext& context) = 0;

    void Awake() override;

protected:
    void VisitGraphicFields(FieldVisitor& v);

    Color m_color = Color::White();
    bool m_raycastTarget = true;
    Color m_stateTint = Color::White();

private:
    Ref<RectTransform> m_rect;
};

}  // namespace Engine
