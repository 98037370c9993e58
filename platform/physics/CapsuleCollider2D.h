#pragma once
// A capsule filling a box of `size` around `offset`: round ends on the long axis given by
// `direction` (serialised as size, direction "Vertical" | "Horizontal", plus the collider
// fields). Built as one convex polygon of 8 points (each end cap drawn with four points, so the
// cap is up to 13 % of the radius flatter between them); a capsule as long as it is wide is a
// circle.

#include "platform/physics/Collider2D.h"

namespace Engine {

enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };

template <>
struct FieldCodec<CapsuleDirection2D> {
    static bool Read(const Json& j, CapsuleDirection2D& v, AssetContext&, std::string& error);
    static Json Write(CapsuleDirection2D v, AssetContext&) { return v == CapsuleDirection2D::Vertical ? "Vertical" : "Horizontal"; }
};

class CapsuleCollider2D final : public Collider2D {
public:
    Vec2 GetSize() const { return m_size; }
    void SetSize(Vec2 size);
    CapsuleDirection2D GetDirection() const { return m_direction; }
    void SetDirection(CapsuleDirection2D direction);

    void VisitFields(FieldVisitor& v);

protected:
    void BuildShapes(ShapeSink& sink) const override;
    float ShapeArea() const override;

private:
    Vec2 m_size{0.5f, 1.0f};
    CapsuleDirection2D m_direction = CapsuleDirection2D::Vertical;
};

}  // namespace Engine
