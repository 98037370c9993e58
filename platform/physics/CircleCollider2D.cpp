/*
 * Keeps the radius non-negative when set through SetRadius, then calls Refresh; VisitFields hands
 * out the member itself.
 */
#include "platform/physics/CircleCollider2D.h"

#include <cmath>

#include "platform/physics/PhysicsLimits.h"

namespace Engine {

void CircleCollider2D::SetRadius(float radius) {
    m_radius = std::fabs(radius);
    Refresh();
}

void CircleCollider2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("radius", m_radius, PHYSICS_LENGTH);
}

}  // namespace Engine
