#include "platform/physics/CapsuleCollider2D.h"

#include <algorithm>
#include <cmath>

namespace Engine {

bool FieldCodec<CapsuleDirection2D>::Read(const Json& j, CapsuleDirection2D& v, AssetContext&, std::string& error) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "Vertical") return v = CapsuleDirection2D::Vertical, true;
        if (s == "Horizontal") return v = CapsuleDirection2D::Horizontal, true;
    } else if (j.is_number_integer() && (j.get<int>() == 0 || j.get<int>() == 1)) {
        v = CapsuleDirection2D(j.get<int>());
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
    v.Field("size", m_size);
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
    Vec2 axis = vertical ? Vec2{0, 1} : Vec2{1, 0};
    Vec2 side = vertical ? Vec2{1, 0} : Vec2{0, 1};
    if (half <= 1e-4f) {
        sink.Circle(o, r);
        return;
    }
    const Vec2 box[4] = {o - axis * half - side * r, o + axis * half - side * r, o + axis * half + side * r,
                         o - axis * half + side * r};
    sink.ConvexPolygon(box);
    sink.Circle(o + axis * half, r);
    sink.Circle(o - axis * half, r);
}

}  // namespace Engine
