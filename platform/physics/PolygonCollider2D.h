#pragma once
// A simple polygon through `points` (local space, shifted by `offset`; serialised as points,
// plus the collider fields). Convex outlines of up to 8 points become one Box2D polygon,
// larger convex ones a fan of polygons, concave ones are cut into triangles. A self-crossing
// outline is cut as far as it goes, with one log line.

#include <vector>

#include "platform/physics/Collider2D.h"

namespace Engine {

class PolygonCollider2D final : public Collider2D {
public:
    PolygonCollider2D();

    const std::vector<Vec2>& GetPoints() const { return m_points; }
    void SetPoints(std::vector<Vec2> points);

    void VisitFields(FieldVisitor& v);

    // Splits a simple polygon into convex pieces of at most 8 points each; false (with the
    // pieces found so far) when the outline is not simple or has fewer than 3 distinct points.
    static bool Decompose(const std::vector<Vec2>& points, std::vector<std::vector<Vec2>>& pieces);

protected:
    void BuildShapes(ShapeSink& sink) const override;
    float ShapeArea() const override;

private:
    std::vector<Vec2> m_points;
};

}  // namespace Engine
