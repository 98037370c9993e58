#include "platform/render/Geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderRegistry.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

uint8_t ColorByte(float channel) {
    if (!(channel > 0)) return 0;  // also NaN
    if (channel >= 1) return 255;
    // Adding a half rounds to the nearest byte: 0.5 becomes 128.
    return uint8_t(channel * 255.0f + 0.5f);
}

namespace {

// Twice the signed area of the triangle o, a, b; positive when the turn is counter-clockwise with
// y up.
float Cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Needs a, b, c counter-clockwise. Points on an edge count as inside.
bool InTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
    return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

DrawVertex Vertex(Vec2 p, Color c) {
    return {p.x, p.y, ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a), 0, 0};
}

// Local placement of a transform projected on the XY plane (keeps tilts and parent scales).
Affine2 LocalToWorld(const Transform& t) {
    Vec3 o = t.TransformPoint({0, 0, 0});
    // Subtracting the moved origin leaves the pure axis vectors, which become the columns of the
    // matrix.
    Vec3 ex = t.TransformPoint({1, 0, 0}) - o;
    Vec3 ey = t.TransformPoint({0, 1, 0}) - o;
    return {ex.x, ex.y, ey.x, ey.y, o.x, o.y};
}

float PixelRadius(const Affine2& m, float localRadius) {
    float sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
    // The longer of the two scaled axes decides, so a stretched shape gets enough segments for its
    // larger side.
    return localRadius * std::max(sx, sy);
}

// One segment for every two pixels of radius within the limits: radius 10 gives 8, 40 gives 20 and
// 200 gives 48.
int SegmentsFor(float pixelRadius) { return std::clamp(int(pixelRadius * 0.5f), 8, 48); }

}  // namespace

// Repeatedly cuts off a convex corner whose triangle holds no other point of the ring, until three
// corners remain. A simple polygon of n points without flat corners yields n - 2 triangles.
void TriangulatePolygon(const std::vector<Vec2>& points, std::vector<int>& triangles) {
    triangles.clear();
    const int n = int(points.size());
    if (n < 3) return;
    float area = 0;
    for (int i = 0; i < n; ++i) {
        const Vec2& a = points[size_t(i)];
        const Vec2& b = points[size_t((i + 1) % n)];
        // The shoelace sum is twice the area, and its sign tells the winding.
        area += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(area) < 1e-12f) return;
    std::vector<int> ring(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ring[size_t(i)] = area > 0 ? i : n - 1 - i;  // counter-clockwise
    // Each pass removes a corner or leaves the loop, so n - 3 passes are enough; this is only an
    // upper bound.
    int guard = n * n;
    while (ring.size() > 3 && guard-- > 0) {
        bool clipped = false;
        const size_t m = ring.size();
        for (size_t i = 0; i < m; ++i) {
            int ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
            const Vec2 &a = points[size_t(ia)], &b = points[size_t(ib)], &c = points[size_t(ic)];
            if (Cross(a, b, c) <= 0) continue;  // reflex or flat corner
            bool empty = true;
            for (size_t k = 0; k < m && empty; ++k) {
                int ik = ring[k];
                // Corners are told apart by index, not position, so a second point lying exactly
                // on a corner still blocks the ear.
                if (ik == ia || ik == ib || ik == ic) continue;
                if (InTriangle(points[size_t(ik)], a, b, c)) empty = false;
            }
            if (!empty) continue;
            triangles.insert(triangles.end(), {ia, ib, ic});
            ring.erase(ring.begin() + long(i));
            clipped = true;
            // The ring has shrunk and the neighbours have changed, so the search starts afresh.
            break;
        }
        if (!clipped) break;  // self-intersecting outline: draw what was found
    }
    if (ring.size() == 3) triangles.insert(triangles.end(), {ring[0], ring[1], ring[2]});
}

WorldTessellator::Counts WorldTessellator::Build(Runtime& runtime, const Camera& camera, int width, int height,
                                                 DrawList& out) {
    Counts counts;
    // The lower bound keeps the scale finite for a zero or negative size.
    const float size = std::max(camera.orthographicSize, 1e-4f);
    m_pixelsPerUnit = float(height) * 0.5f / size;
    // World -> camera local (undo the camera's turn about z) -> pixels with y down.
    const Transform& ct = camera.GetTransform();
    Vec3 cp = ct.GetPosition();
    Vec3 right = ct.GetRotation() * Vec3::Right();
    // Only the direction of the camera's right axis in the XY plane counts.
    float angle = std::atan2(right.y, right.x);
    float cs = std::cos(-angle), sn = std::sin(-angle);
    Affine2 toCamera{cs, sn, -sn, cs, 0, 0};
    // The camera's position, turned the same way and negated, so that the camera itself maps to
    // the origin.
    toCamera.tx = -(cs * cp.x - sn * cp.y);
    toCamera.ty = -(sn * cp.x + cs * cp.y);
    // With 800 x 600 pixels and size 5 the scale is 60, so a point one unit above the camera lands
    // at (400, 240).
    Affine2 toPixels{m_pixelsPerUnit, 0, 0, -m_pixelsPerUnit, float(width) * 0.5f, float(height) * 0.5f};
    m_view = toPixels * toCamera;

    m_order = runtime.Static<RenderRegistry>().Renderers();
    // Lower sorting orders are drawn first and so lie underneath; Sequence settles ties.
    std::stable_sort(m_order.begin(), m_order.end(), [](const Renderer* a, const Renderer* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->Sequence() < b->Sequence();
    });
    const size_t firstIndex = out.indices.size();
    const float now = runtime.Time().time;
    for (Renderer* r : m_order) {
        const size_t firstVertex = out.vertices.size();
        const int first = int(out.indices.size());
        if (auto* sprite = dynamic_cast<SpriteRenderer*>(r)) AddSprite(*sprite, out);
        else if (auto* line = dynamic_cast<LineRenderer*>(r)) AddLine(*line, out);
        else if (auto* trail = dynamic_cast<TrailRenderer*>(r)) AddTrail(*trail, now, out);
        else if (auto* particles = dynamic_cast<ParticleSystem*>(r)) AddParticles(*particles, out);
        else continue;
        // A renderer of a known type counts even when it adds no triangles.
        ++counts.renderers;
        // Colours are blended between vertices, so full alpha at every vertex means full alpha
        // throughout. A renderer without vertices passes this test too, but CloseRun ignores its
        // empty stretch.
        bool opaque = std::all_of(out.vertices.begin() + long(firstVertex), out.vertices.end(),
                                  [](const DrawVertex& v) { return v.a == 255; });
        out.CloseRun(first, opaque);
    }
    counts.triangles = int((out.indices.size() - firstIndex) / 3);
    return counts;
}

// Joins the average of the outline's points to each edge, giving n triangles from n + 1 vertices.
// This suits convex outlines such as the circle and capsule passed here.
void WorldTessellator::AddFan(const Affine2& toPixels, const std::vector<Vec2>& outline, Color color, DrawList& out) {
    if (outline.size() < 3) return;
    int base = int(out.vertices.size());
    Vec2 centre;
    for (Vec2 p : outline) centre += p;
    centre = centre / float(outline.size());
    out.vertices.push_back(Vertex(toPixels.Apply(centre), color));
    for (Vec2 p : outline) out.vertices.push_back(Vertex(toPixels.Apply(p), color));
    int n = int(outline.size());
    for (int i = 0; i < n; ++i) out.indices.insert(out.indices.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
}

void WorldTessellator::AddSprite(const SpriteRenderer& sprite, DrawList& out) {
    Color color = sprite.color;
    color.a *= Mathf::Clamp01(sprite.Amount());
    if (ColorByte(color.a) == 0) return;
    Affine2 toPixels = m_view * LocalToWorld(sprite.GetTransform());
    const Vec2 half = sprite.size * 0.5f;
    const Vec2 o = sprite.offset;
    m_outline.clear();
    switch (sprite.shape) {
        case SpriteShape::Box:
            m_outline = {o + Vec2{-half.x, -half.y}, o + Vec2{half.x, -half.y}, o + Vec2{half.x, half.y},
                         o + Vec2{-half.x, half.y}};
            break;
        case SpriteShape::Circle: {
            int n = SegmentsFor(PixelRadius(toPixels, std::max(half.x, half.y)));
            for (int i = 0; i < n; ++i) {
                float t = 2 * PI * float(i) / float(n);
                m_outline.push_back(o + Vec2{half.x * std::cos(t), half.y * std::sin(t)});
            }
            break;
        }
        case SpriteShape::Capsule: {
            bool vertical = half.y >= half.x;
            float r = vertical ? half.x : half.y;
            float straight = (vertical ? half.y : half.x) - r;
            int n = std::max(SegmentsFor(PixelRadius(toPixels, r)) / 2, 4);
            for (int cap = 0; cap < 2; ++cap) {
                float start = vertical ? (cap == 0 ? 0 : PI) : (cap == 0 ? -PI / 2 : PI / 2);
                Vec2 centre = vertical ? Vec2{0, cap == 0 ? straight : -straight} : Vec2{cap == 0 ? straight : -straight, 0};
                for (int i = 0; i <= n; ++i) {
                    float t = start + PI * float(i) / float(n);
                    m_outline.push_back(o + centre + Vec2{r * std::cos(t), r * std::sin(t)});
                }
            }
            break;
        }
        case SpriteShape::Star: {
            // Points and notches alternate; a fan from the centre fills it (every edge sees the centre).
            int n = std::clamp(sprite.spikes, 3, 64);
            float inner = Mathf::Clamp01(sprite.innerRadius);
            for (int i = 0; i < 2 * n; ++i) {
                float t = PI * float(i) / float(n) + PI / 2;
                float r = i % 2 == 0 ? 1.0f : inner;
                m_outline.push_back(o + Vec2{half.x * r * std::cos(t), half.y * r * std::sin(t)});
            }
            break;
        }
        case SpriteShape::Polygon: {
            TriangulatePolygon(sprite.points, m_triangles);
            int base = int(out.vertices.size());
            for (Vec2 p : sprite.points) out.vertices.push_back(Vertex(toPixels.Apply(p), color));
            for (int i : m_triangles) out.indices.push_back(base + i);
            return;
        }
    }
    if (sprite.shape == SpriteShape::Box) {
        int base = int(out.vertices.size());
        for (Vec2 p : m_outline) out.vertices.push_back(Vertex(toPixels.Apply(p), color));
        out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        return;
    }
    AddFan(toPixels, m_outline, color, out);
}

void DrawList::CloseRun(int firstIndex, bool opaque) {
    int count = int(indices.size()) - firstIndex;
    if (count <= 0) return;
    // Stretches merge only when they are alike and touch: {0, 6, opaque} followed by six opaque
    // indices from 6 becomes {0, 12, opaque}.
    if (!runs.empty() && runs.back().opaque == opaque && runs.back().firstIndex + runs.back().indexCount == firstIndex)
        runs.back().indexCount += count;
    else
        runs.push_back({firstIndex, count, opaque});
}

// Walks from the last kept point, the anchor, and drops a point when the straight chord to its
// successor can stand in for it. The first and last points stay.
void WorldTessellator::SimplifyStrip() {
    constexpr float TOLERANCE = 0.5f;  // pixels
    const size_t n = m_strip.size();
    if (n < 3) return;
    m_simplified.clear();
    m_simplified.push_back(m_strip[0]);
    size_t anchor = 0;
    auto alike = [](const StripPoint& a, const StripPoint& b) {
        return std::fabs(a.halfWidth - b.halfWidth) <= TOLERANCE && std::fabs(a.color.r - b.color.r) < 2.0f / 255 &&
               std::fabs(a.color.g - b.color.g) < 2.0f / 255 && std::fabs(a.color.b - b.color.b) < 2.0f / 255 &&
               std::fabs(a.color.a - b.color.a) < 2.0f / 255;
    };
    for (size_t i = 1; i + 1 < n; ++i) {
        const StripPoint& a = m_strip[anchor];
        const StripPoint& end = m_strip[i + 1];
        Vec2 chord = end.p - a.p;
        float length = chord.Length();
        // The chord may be at most the band's width at the anchor or 6 pixels, whichever is
        // larger. The lower bound protects the division by length below.
        bool skip = length > 1e-3f && length <= std::max(2.0f * a.halfWidth, 6.0f) && alike(a, m_strip[i]);
        // All points dropped since the anchor are tested against the new chord, so small
        // deviations cannot add up along a curve.
        for (size_t k = anchor + 1; skip && k <= i; ++k) {
            Vec2 d = m_strip[k].p - a.p;
            // The cross product over the chord's length is the point's distance from the line; the
            // dot product rejects points behind the anchor.
            skip = std::fabs(d.x * chord.y - d.y * chord.x) / length <= TOLERANCE && Vec2::Dot(d, chord) >= 0;
        }
        if (skip) continue;
        m_simplified.push_back(m_strip[i]);
        anchor = i;
    }
    m_simplified.push_back(m_strip[n - 1]);
    // Swapping keeps the storage of both vectors for the next strip.
    m_strip.swap(m_simplified);
}

// Places two vertices for each point, one on either side along the corner's normal, and joins
// neighbouring pairs with two triangles.
void WorldTessellator::AddStrip(bool closed, DrawList& out) {
    SimplifyStrip();
    const int n = int(m_strip.size());
    if (n < 2) return;
    const int base = int(out.vertices.size());
    for (int i = 0; i < n; ++i) {
        Vec2 p = m_strip[size_t(i)].p;
        bool hasPrev = closed || i > 0, hasNext = closed || i < n - 1;
        Vec2 prev = m_strip[size_t((i - 1 + n) % n)].p, next = m_strip[size_t((i + 1) % n)].p;
        Vec2 d1 = hasPrev ? (p - prev).Normalized() : Vec2{};
        Vec2 d2 = hasNext ? (next - p).Normalized() : Vec2{};
        Vec2 dir = (d1 + d2).Normalized();
        // At an exact reversal the two directions cancel, so the incoming one is used.
        if (dir.SqrLength() == 0) dir = d1.SqrLength() > 0 ? d1 : d2;
        Vec2 normal{-dir.y, dir.x};
        // Miter: keep the band's width across the corner, limited so sharp turns do not spike.
        float miter = 1;
        if (d1.SqrLength() > 0 && d2.SqrLength() > 0) {
            // c is the cosine of half the turn. A right angle gives 0.707 and a factor of 1.41;
            // the limit of 2 is reached at a turn of 120 degrees.
            float c = Vec2::Dot(normal, Vec2{-d1.y, d1.x});
            miter = c > 0.5f ? 1.0f / c : 2.0f;
        }
        float h = m_strip[size_t(i)].halfWidth * miter;
        Color color = m_strip[size_t(i)].color;
        out.vertices.push_back(Vertex(p + normal * h, color));
        out.vertices.push_back(Vertex(p - normal * h, color));
    }
    // A closed strip has one more segment, from the last point back to the first, which the modulo
    // below wraps.
    int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        int a = base + 2 * i, b = base + 2 * ((i + 1) % n);
        out.indices.insert(out.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
    }
}

void WorldTessellator::AddLine(const LineRenderer& line, DrawList& out) {
    const int n = line.GetPositionCount();
    if (n < 2) return;
    m_strip.clear();
    for (int i = 0; i < n; ++i) {
        // Width and colour follow the point's index, not the length along the line. The check for
        // two points above keeps n - 1 from being zero.
        float t = float(i) / float(n - 1);
        Vec3 w = line.WorldPosition(i);
        float width = Mathf::LerpUnclamped(line.startWidth, line.endWidth, t);
        m_strip.push_back({m_view.Apply(w.XY()), std::max(width, 0.0f) * 0.5f * m_pixelsPerUnit,
                           Color::Lerp(line.startColor, line.endColor, t)});
    }
    AddStrip(line.loop, out);
}

void WorldTessellator::AddTrail(const TrailRenderer& trail, float now, DrawList& out) {
    const auto& points = trail.Points();
    // A trail time of zero or less would spoil the division by it in add.
    if (points.empty() || trail.time <= 0) return;
    m_strip.clear();
    auto add = [&](Vec3 position, float age) {
        float t = Mathf::Clamp01(age / trail.time);
        float width = Mathf::LerpUnclamped(trail.startWidth, trail.endWidth, t);
        m_strip.push_back({m_view.Apply(position.XY()), std::max(width, 0.0f) * 0.5f * m_pixelsPerUnit,
                           trail.colorGradient.Evaluate(t)});
    };
    // Head first: the object itself, then the recorded points from newest to oldest.
    Vec3 head = trail.GetTransform().GetPosition();
    // The head is skipped while it still sits on the newest point, as it would only add a segment
    // of almost no length.
    if ((head - points.back().position).SqrLength() > 1e-8f) add(head, 0);
    for (auto it = points.rbegin(); it != points.rend(); ++it) add(it->position, now - it->birth);
    AddStrip(false, out);
}

void WorldTessellator::AddParticles(const ParticleSystem& particles, DrawList& out) {
    for (const ParticleSystem::Particle& p : particles.Particles()) {
        Color color = p.color;
        // The particle fades linearly with age: at 1 of 4 seconds it keeps three quarters of its
        // alpha.
        if (particles.fadeOut && p.lifetime > 0) color.a *= 1.0f - Mathf::Clamp01(p.age / p.lifetime);
        if (ColorByte(color.a) == 0) continue;
        Vec2 c = m_view.Apply(p.position.XY());
        // At least half a pixel each way, so a tiny or distant-looking particle still covers about
        // one pixel.
        float h = std::max(p.size * 0.5f * m_pixelsPerUnit, 0.5f);
        int base = int(out.vertices.size());
        out.vertices.push_back(Vertex({c.x - h, c.y - h}, color));
        out.vertices.push_back(Vertex({c.x + h, c.y - h}, color));
        out.vertices.push_back(Vertex({c.x + h, c.y + h}, color));
        out.vertices.push_back(Vertex({c.x - h, c.y + h}, color));
        out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

}  // namespace Engine
