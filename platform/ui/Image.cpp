/*
 * Builds a convex outline for the chosen shape in the element's own space, cuts it to the filled
 * part, maps it to the screen and hands it to the mesh as one convex polygon. The outline is
 * rebuilt from the current rectangle on each call, so nothing needs invalidating when size or fill
 * changes. The cut relies on the shapes being convex with their points listed in order around the
 * edge.
 */
#include "platform/ui/Image.h"

#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiMesh.h"

namespace Engine {

namespace {

constexpr int MIN_ELLIPSE_SEGMENTS = 16;
constexpr int MAX_ELLIPSE_SEGMENTS = 64;
constexpr float ELLIPSE_SEGMENT_UNITS = 6;  // outline length per segment

// Keeps the part of a convex polygon where side(point) >= 0 (side is linear).
template <class Side>
std::vector<Vec2> ClipConvex(const std::vector<Vec2>& polygon, Side side) {
    std::vector<Vec2> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        Vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        float sa = side(a), sb = side(b);
        if (sa >= 0) out.push_back(a);
        // The edge from a to b crosses the line, so the crossing point is added: distances 3 and
        // -1 put it at 3 / 4 of the way. The signs differ here, so the divisor is never zero.
        if ((sa >= 0) != (sb >= 0)) out.push_back(Vec2::Lerp(a, b, sa / (sa - sb)));
    }
    return out;
}

}  // namespace

std::vector<Vec2> Image::LocalOutline() {
    Rect r = GetRectTransform().GetRect();
    std::vector<Vec2> outline;
    switch (m_shape) {
        case ImageShape::Rectangle:
            outline = {r.Min(), {r.x, r.y + r.height}, r.Max(), {r.x + r.width, r.y}};
            break;
        case ImageShape::Arrow:
            outline = {r.Min(), {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height * 0.5f}};
            break;
        case ImageShape::Ellipse: {
            // Exact for a circle and close enough for an ellipse to choose a segment count. A
            // 120x60 ellipse gives about 283 units, 47 segments, rounded down to 44.
            float perimeter = PI * (std::fabs(r.width) + std::fabs(r.height)) * 0.5f;
            // A multiple of four puts vertices on both axes, so the outline touches every edge.
            int segments = std::clamp(int(perimeter / ELLIPSE_SEGMENT_UNITS), MIN_ELLIPSE_SEGMENTS, MAX_ELLIPSE_SEGMENTS) / 4 * 4;
            Vec2 c = r.Center();
            for (int i = 0; i < segments; ++i) {
                float angle = 2 * PI * float(i) / float(segments);
                outline.push_back({c.x + std::cos(angle) * r.width * 0.5f, c.y + std::sin(angle) * r.height * 0.5f});
            }
            break;
        }
    }
    if (m_type != ImageType::Filled || m_fillAmount >= 1) return outline;
    // Leaves before clipping, which could otherwise return a zero-width sliver lying on the edge.
    if (m_fillAmount <= 0) return {};
    float f = m_fillAmount;
    if (m_fillMethod == FillMethod::Horizontal) {
        // With x -50, width 100 and fill 0.25, origin 0 keeps everything left of -25 and origin 1
        // everything right of 25.
        float edge = m_fillOrigin == 0 ? r.x + r.width * f : r.x + r.width * (1 - f);
        return m_fillOrigin == 0 ? ClipConvex(outline, [edge](Vec2 p) { return edge - p.x; })
                                 : ClipConvex(outline, [edge](Vec2 p) { return p.x - edge; });
    }
    float edge = m_fillOrigin == 0 ? r.y + r.height * f : r.y + r.height * (1 - f);
    return m_fillOrigin == 0 ? ClipConvex(outline, [edge](Vec2 p) { return edge - p.y; })
                             : ClipConvex(outline, [edge](Vec2 p) { return p.y - edge; });
}

void Image::Paint(PaintContext& context) {
    Color color = DrawColor(context.alpha);
    if (color.a <= 0) return;
    std::vector<Vec2> outline = LocalOutline();
    // Covers the empty outline of a zero fill as well as a cut that leaves no area.
    if (outline.size() < 3) return;
    const PlaneToScreen toScreen(GetTransform());
    for (Vec2& p : outline) p = toScreen(p);
    context.mesh.AddConvex(outline.data(), int(outline.size()), color);
}

void Image::VisitFields(FieldVisitor& v) {
    VisitGraphicFields(v);
    v.Field("type", m_type);
    v.Field("shape", m_shape);
    v.Field("fillMethod", m_fillMethod);
    v.Field("fillOrigin", m_fillOrigin, {.min = 0, .max = 1});
    v.Field("fillAmount", m_fillAmount, {.min = 0, .max = 1});
    // Reading writes the members directly and bypasses the setters, so their limits are applied
    // again here.
    if (v.IsReading()) {
        m_fillOrigin = m_fillOrigin == 0 ? 0 : 1;
        m_fillAmount = Mathf::Clamp01(m_fillAmount);
    }
}

}  // namespace Engine
