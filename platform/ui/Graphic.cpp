/*
 * Shared base behaviour of drawn elements: the final colour, the cached rectangle component and
 * the three-point mapping from element plane to screen.
 */
#include "platform/ui/Graphic.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Transform.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

PlaneToScreen::PlaneToScreen(const Transform& transform) {
    Vec3 o = transform.TransformPoint({0, 0, 0});
    origin = o.XY();
    // Subtracting the mapped origin leaves a pure direction that carries rotation and scale; the
    // result is a snapshot and does not follow later moves.
    xAxis = (transform.TransformPoint({1, 0, 0}) - o).XY();
    yAxis = (transform.TransformPoint({0, 1, 0}) - o).XY();
}

Color Graphic::DrawColor(float groupAlpha) const {
    Color c = m_color * m_stateTint;
    // Group alpha scales opacity only, leaving red, green and blue unchanged.
    c.a *= groupAlpha;
    return c;
}

RectTransform& Graphic::GetRectTransform() {
    if (RectTransform* rect = m_rect.Get()) return *rect;
    RectTransform& rect = RequireRectTransform(GetGameObject());
    m_rect.Reset(&rect);
    return rect;
}

void Graphic::Awake() {
    GetRectTransform();
}

void Graphic::VisitGraphicFields(FieldVisitor& v) {
    v.Field("color", m_color);
    v.Field("raycastTarget", m_raycastTarget);
}

}  // namespace Engine
