#pragma once
// An open line through `points` (local space, shifted by `offset`), solid from both sides,
// thickened by `edgeRadius` (serialised as points, edgeRadius, plus the collider fields).
// Edges have no mass. Used for arena outlines; close a loop by repeating the first point.
// Built as two one-sided Box2D chains facing opposite ways, so bodies slide smoothly along it.

#include <vector>

#include "platform/physics/Collider2D.h"

namespace Engine {

class EdgeCollider2D final : public Collider2D {
public:
    EdgeCollider2D();

    const std::vector<Vec2>& GetPoints() const { return m_points; }
    void SetPoints(std::vector<Vec2> points);
    int GetPointCount() const { return int(m_points.size()); }
    int GetEdgeCount() const { return m_points.size() < 2 ? 0 : int(m_points.size()) - 1; }
    float GetEdgeRadius() const { return m_edgeRadius; }
    void SetEdgeRadius(float radius);

    void VisitFields(FieldVisitor& v);

protected:
    void BuildShapes(ShapeSink& sink) const override;
    float ShapeArea() const override { return 0; }

private:
    std::vector<Vec2> m_points;
    float m_edgeRadius = 0;
};

}  // namespace Engine
