/*
 * Turns one outline into the convex pieces a Box2D body can carry. BuildShapes shifts a copy of
 * the points by the offset and hands it to Decompose, which welds, orients and cuts it, then
 * passes on the pieces even when Decompose reports failure. The geometry helpers rely on
 * counter-clockwise order, which Decompose sets up before cutting.
 */
#include "platform/physics/PolygonCollider2D.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsLimits.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace {
constexpr size_t MAX_PIECE_POINTS = 8;  // Box2D's b2_maxPolygonVertices
constexpr float WELD_DISTANCE = 0.005f; // Box2D's linear slop

float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Shoelace sum, positive for counter-clockwise order: the default unit square adds four cross
// products of 0.5 and gives 1. An empty list gives 0.
float SignedArea(const std::vector<Vec2>& p) {
    float area = 0;
    for (size_t i = 0; i < p.size(); ++i) area += Cross(p[i], p[(i + 1) % p.size()]);
    return area * 0.5f;
}

bool SegmentsCross(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    float d1 = Cross(b - a, c - a), d2 = Cross(b - a, d - a);
    float d3 = Cross(d - c, a - c), d4 = Cross(d - c, b - c);
    // Strict signs on both sides: segments that merely touch or lie on one line do not count as
    // crossing.
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool SelfCrossing(const std::vector<Vec2>& p) {
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            if (SegmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
        }
    return false;
}

// Expects a counter-clockwise triangle. Points on an edge or corner count as inside.
bool InsideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return Cross(b - a, p - a) >= 0 && Cross(c - b, p - b) >= 0 && Cross(a - c, p - c) >= 0;
}
}  // namespace

PolygonCollider2D::PolygonCollider2D() : m_points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}} {}

void PolygonCollider2D::SetPoints(std::vector<Vec2> points) {
    m_points = std::move(points);
    Refresh();
}

void PolygonCollider2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("points", m_points, {.min = PHYSICS_COORDINATE.min, .max = PHYSICS_COORDINATE.max, .maxCount = 256});
}

float PolygonCollider2D::ShapeArea() const { return std::fabs(SignedArea(m_points)); }

bool PolygonCollider2D::Decompose(const std::vector<Vec2>& input, std::vector<std::vector<Vec2>>& pieces) {
    std::vector<Vec2> p;
    // Each point is compared with the last one kept, not the last one read: with x at 0, 0.004 and
    // 0.008 the second is dropped and the third stays.
    for (Vec2 v : input)
        if (p.empty() || Vec2::Distance(p.back(), v) > WELD_DISTANCE) p.push_back(v);
    while (p.size() > 1 && Vec2::Distance(p.front(), p.back()) <= WELD_DISTANCE) p.pop_back();
    if (p.size() < 3) return false;
    // A crossing does not stop the cutting; it only turns the result false.
    bool simple = !SelfCrossing(p);
    if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());

    bool convex = true;
    for (size_t i = 0; i < p.size() && convex; ++i) {
        Vec2 a = p[i], b = p[(i + 1) % p.size()], c = p[(i + 2) % p.size()];
        // The small negative tolerance lets rounding noise on nearly straight edges still pass as
        // convex.
        convex = Cross(b - a, c - b) >= -1e-6f;
    }
    // With 10 points the first piece is 0 to 7 and the second is 0, 7, 8, 9.
    if (convex) {
        // A fan from point 0, each piece sharing its first edge with the previous one.
        for (size_t start = 1; start + 1 < p.size(); start += MAX_PIECE_POINTS - 2) {
            std::vector<Vec2> piece{p[0]};
            for (size_t k = start; k < p.size() && piece.size() < MAX_PIECE_POINTS; ++k) piece.push_back(p[k]);
            pieces.push_back(std::move(piece));
        }
        return simple;
    }

    // Ear clipping for concave outlines.
    std::vector<Vec2> ring = p;
    // Bounds the search, since a ring without any ear would otherwise be walked forever. Five
    // points allow 33 tries.
    size_t guard = ring.size() * ring.size() + 8;
    size_t i = 0;
    while (ring.size() > 3 && guard-- > 0) {
        size_t n = ring.size();
        Vec2 a = ring[(i + n - 1) % n], b = ring[i % n], c = ring[(i + 1) % n];
        bool ear = Cross(b - a, c - b) > 1e-7f;
        for (size_t k = 0; ear && k < n; ++k) {
            Vec2 q = ring[k];
            // Compared by value, because InsideTriangle accepts corners and a repeated vertex
            // would otherwise block the ear.
            if (q == a || q == b || q == c) continue;
            if (InsideTriangle(q, a, b, c)) ear = false;
        }
        if (ear) {
            pieces.push_back({a, b, c});
            ring.erase(ring.begin() + long(i % n));
            // After the erase the same index names the next vertex; the modulo wraps it when the
            // last one was removed.
            i = i % ring.size();
        } else {
            i = (i + 1) % n;
        }
    }
    if (ring.size() == 3) {
        pieces.push_back(ring);
        return simple;
    }
    return false;
}

void PolygonCollider2D::BuildShapes(ShapeSink& sink) const {
    std::vector<Vec2> shifted(m_points);
    for (Vec2& v : shifted) v += GetOffset();
    std::vector<std::vector<Vec2>> pieces;
    if (!Decompose(shifted, pieces))
        Debug::LogWarning("PolygonCollider2D: the outline is not a simple polygon of at least 3 points; "
                          "only part of it (or nothing) collides",
                          &GetGameObject());
    for (auto& piece : pieces) sink.ConvexPolygon(piece);
}

}  // namespace Engine
