#pragma once
// A circle of `radius` around `offset` (serialised as radius, plus the collider fields). Under a
// non-uniform scale the radius follows the larger of the x and y scales.

#include "platform/physics/Collider2D.h"

namespace Engine {

class CircleCollider2D final : public Collider2D {
public:
    float GetRadius() const { return m_radius; }
    void SetRadius(float radius);

    void VisitFields(FieldVisitor& v);

protected:
    void BuildShapes(ShapeSink& sink) const override { sink.Circle(GetOffset(), m_radius); }
    float ShapeArea() const override { return PI * m_radius * m_radius; }

private:
    float m_radius = 0.5f;
};

}  // namespace Engine
