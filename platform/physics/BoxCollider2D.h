#pragma once
// A rectangle of `size` centred on `offset` (serialised as size, plus the collider fields).

#include "platform/physics/Collider2D.h"

namespace Engine {

class BoxCollider2D final : public Collider2D {
public:
    Vec2 GetSize() const { return m_size; }
    void SetSize(Vec2 size);

    void VisitFields(FieldVisitor& v);

protected:
    void BuildShapes(ShapeSink& sink) const override;
    float ShapeArea() const override { return m_size.x * m_size.y; }

private:
    Vec2 m_size{1, 1};
};

}  // namespace Engine
