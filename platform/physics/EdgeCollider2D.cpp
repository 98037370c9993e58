/*
 * Feeds a polyline to the base collider as one Line call, shifting each point by the offset first.
 */
#include "platform/physics/EdgeCollider2D.h"

#include <cmath>

#include "platform/physics/PhysicsLimits.h"

namespace Engine {

EdgeCollider2D::EdgeCollider2D() : m_points{{-0.5f, 0}, {0.5f, 0}} {}

void EdgeCollider2D::SetPoints(std::vector<Vec2> points) {
    m_points = std::move(points);
    Refresh();
}

void EdgeCollider2D::SetEdgeRadius(float radius) {
    // A negative radius is stored as its magnitude, so -0.2 becomes 0.2.
    m_edgeRadius = std::fabs(radius);
    Refresh();
}

void EdgeCollider2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    // A chain folded onto itself puts every edge against every other in the broad phase.
    v.Field("points", m_points, {.min = PHYSICS_COORDINATE.min, .max = PHYSICS_COORDINATE.max, .maxCount = 2048});
    v.Field("edgeRadius", m_edgeRadius, {.min = 0, .max = 1e3});
}

void EdgeCollider2D::BuildShapes(ShapeSink& sink) const {
    // Works on a copy, since the offset must not accumulate in m_points across builds.
    std::vector<Vec2> shifted(m_points);
    for (Vec2& p : shifted) p += GetOffset();
    sink.Line(shifted, m_edgeRadius);
}

}  // namespace Engine
