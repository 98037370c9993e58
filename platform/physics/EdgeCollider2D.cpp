#include "platform/physics/EdgeCollider2D.h"

#include <cmath>

namespace Engine {

EdgeCollider2D::EdgeCollider2D() : m_points{{-0.5f, 0}, {0.5f, 0}} {}

void EdgeCollider2D::SetPoints(std::vector<Vec2> points) {
    m_points = std::move(points);
    Refresh();
}

void EdgeCollider2D::SetEdgeRadius(float radius) {
    m_edgeRadius = std::fabs(radius);
    Refresh();
}

void EdgeCollider2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("points", m_points);
    v.Field("edgeRadius", m_edgeRadius);
}

void EdgeCollider2D::BuildShapes(ShapeSink& sink) const {
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
        sink.Segment(m_points[i] + GetOffset(), m_points[i + 1] + GetOffset(), m_edgeRadius);
}

}  // namespace Engine
