#include "platform/physics/CapsuleCollider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsLimits.h"

namespace Engine {

bool FieldCodec<CapsuleDirection2D>::Read(const Json& j, CapsuleDirection2D& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Vertical") return v = CapsuleDirection2D::Vertical, true;
        if (s == "Horizontal") return v = CapsuleDirection2D::Horizontal, true;
    } else if (j.is_number_integer() && (j.get<int64_t>() == 0 || j.get<int64_t>() == 1)) {
        v = CapsuleDirection2D(j.get<int64_t>());
        return true;
    }
    error = "expected \"Vertical\" or \"Horizontal\"";
    return false;
}

void CapsuleCollider2D::SetSize(Vec2 size) {
    m_size = {std::fabs(size.x), std::fabs(size.y)};
    Refresh();
}

void CapsuleCollider2D::SetDirection(CapsuleDirection2D direction) {
    m_direction = direction;
    Refresh();
}

void CapsuleCollider2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("size", m_size, PHYSICS_LENGTH);
    v.Field("direction", m_direction);
}

float CapsuleCollider2D::ShapeArea() const {
    bool vertical = m_direction == CapsuleDirection2D::Vertical;
    float width = std::fabs(vertical ? m_size.x : m_size.y);
    float length = std::max(std::fabs(vertical ? m_size.y : m_size.x), width);
    float r = width * 0.5f;
    return (length - width) * width + PI * r * r;
}

void CapsuleCollider2D::BuildShapes(ShapeSink& sink) const {
    bool vertical = m_direction == CapsuleDirection2D::Vertical;
    float width = std::fabs(vertical ? m_size.x : m_size.y);
    float length = std::max(std::fabs(vertical ? m_size.y : m_size.x), width);
    float r = width * 0.5f;
    float half = (length - width) * 0.5f;  // half length of the straight part
    Vec2 o = GetOffset();
    if (half <= 1e-4f) {
        sink.Circle(o, r);
        return;
    }
    // One convex polygon of Box2D's 8 points: the straight sides exact, each end cap an arc of
    // four points 60 degrees apart. One fixture keeps the broad phase small: ragdolls are mostly
    // capsules, and three fixtures per capsule (box and two circles) tripled their pairs.
    Vec2 axis = vertical ? Vec2{0, 1} : Vec2{1, 0};
    Vec2 side = vertical ? Vec2{1, 0} : Vec2{0, -1};
    Vec2 ends[2] = {o + axis * half, o - axis * half};
    Vec2 points[8];
    for (int k = 0; k < 4; ++k) {
        float a = float(k) * PI / 3;  // 0, 60, 120, 180 degrees from the side
        points[k] = ends[0] + side * (r * std::cos(a)) + axis * (r * std::sin(a));
        points[k + 4] = ends[1] + side * (r * std::cos(a + PI)) + axis * (r * std::sin(a + PI));
    }
    sink.ConvexPolygon(points);
}

}  // namespace Engine
