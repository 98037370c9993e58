#pragma once
// Turns the world's renderers into coloured triangles in screen pixels (SDL's top-left
// origin), painter-ordered, so that a whole scene goes to the GPU in one geometry call.
// No SDL here: DrawVertex has SDL_Vertex's layout, which the SDL backend checks at compile time.

#include <cstdint>
#include <vector>

#include "platform/runtime/Math.h"

namespace Engine {

class Camera;
class LineRenderer;
class ParticleSystem;
class Renderer;
class Runtime;
class SpriteRenderer;
class TrailRenderer;

struct DrawVertex {
    float x, y;              // pixels, top-left origin
    uint8_t r, g, b, a;
    float u = 0, v = 0;
};

struct DrawList {
    // A stretch of indices that is wholly opaque or not: opaque stretches are drawn without
    // blending, which SDL's software renderer fills several times faster.
    struct Run {
        int firstIndex;
        int indexCount;
        bool opaque;
    };
    std::vector<DrawVertex> vertices;
    std::vector<int> indices;
    std::vector<Run> runs;  // empty: all indices in one blended run
    void Clear() {
        vertices.clear();
        indices.clear();
        runs.clear();
    }
    // Marks indices [firstIndex, end) as one more stretch, joined to the last when alike.
    void CloseRun(int firstIndex, bool opaque);
};

// Local 2D point -> pixels: p' = (a x + c y + tx, b x + d y + ty).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2 operator*(const Affine2& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
};

// Ear-clipping triangulation of a simple polygon (either winding); indices into `points`.
// Degenerate input gives fewer (or no) triangles, never a crash.
void TriangulatePolygon(const std::vector<Vec2>& points, std::vector<int>& triangles);

uint8_t ColorByte(float channel);

class WorldTessellator {
public:
    struct Counts {
        int renderers = 0;
        int triangles = 0;
    };

    // Appends every enabled renderer of the runtime, seen by `camera` on a screen of
    // width x height pixels, to `out`.
    Counts Build(Runtime& runtime, const Camera& camera, int width, int height, DrawList& out);

    // World (x, y) -> pixels for the camera of the last Build.
    const Affine2& WorldToPixels() const { return m_view; }

private:
    void AddSprite(const SpriteRenderer& sprite, DrawList& out);
    void AddLine(const LineRenderer& line, DrawList& out);
    void AddTrail(const TrailRenderer& trail, float now, DrawList& out);
    void AddParticles(const ParticleSystem& particles, DrawList& out);
    // A strip along `m_strip` points (pixels) with per-point half-widths and colours.
    void AddStrip(bool closed, DrawList& out);
    // Drops strip points that lie within half a pixel of the band's course, so that dense
    // outlines (the arena's 500 segments) become segments about as long as the band is wide.
    void SimplifyStrip();
    void AddFan(const Affine2& toPixels, const std::vector<Vec2>& outline, Color color, DrawList& out);

    struct StripPoint {
        Vec2 p;
        float halfWidth;
        Color color;
    };
    Affine2 m_view;
    float m_pixelsPerUnit = 1;
    std::vector<Renderer*> m_order;
    std::vector<Vec2> m_outline;
    std::vector<int> m_triangles;
    std::vector<StripPoint> m_strip;
    std::vector<StripPoint> m_simplified;
};

}  // namespace Engine
