/*
 * Stores the size without its sign and hands the rectangle to the sink as four corners.
 */
#include "platform/physics/BoxCollider2D.h"

#include <cmath>

#include "platform/physics/PhysicsLimits.h"

namespace Engine {

void BoxCollider2D::SetSize(Vec2 size) {
    m_size = {std::fabs(size.x), std::fabs(size.y)};
    Refresh();
}

void BoxCollider2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("size", m_size, PHYSICS_LENGTH);
}

void BoxCollider2D::BuildShapes(ShapeSink& sink) const {
    // VisitFields exposes m_size directly, bypassing SetSize, so signs are dropped again here.
    // Size 2 by 1 at offset 0 gives corners at ±1, ±0.5.
    Vec2 h = Vec2{std::fabs(m_size.x), std::fabs(m_size.y)} * 0.5f;
    Vec2 o = GetOffset();
    const Vec2 corners[4] = {{o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
    sink.ConvexPolygon(corners);
}

}  // namespace Engine
