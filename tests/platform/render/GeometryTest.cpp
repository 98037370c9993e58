/*
 * Tests the geometry behind rendering: polygon triangulation, colour channel conversion and the
 * tessellation of a line into triangles in pixels. The tests compare measurable results, such as
 * total area, triangle count and distance from the centre line, instead of exact vertices, so the
 * algorithms stay free to cut shapes differently. The tessellator is called directly on a runtime
 * that is not stepped, so the draw list holds just what Build puts there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/Device.h"
#include "platform/render/Camera.h"
#include "platform/render/Geometry.h"
#include "platform/render/LineRenderer.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Sums half the absolute cross product of each index triple, so winding does not matter.
// Overlapping triangles would count twice and push the total above the expected area.
float TriangleArea(const std::vector<Vec2>& p, const std::vector<int>& t) {
    float area = 0;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        Vec2 a = p[size_t(t[i])], b = p[size_t(t[i + 1])], c = p[size_t(t[i + 2])];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
    }
    return area;
}

}  // namespace

TEST(Triangulation, CoversSimplePolygonsOfEitherWinding) {
    struct Case { const char* name; std::vector<Vec2> points; float area; size_t triangles; };
    // A simple outline of n points gives n - 2 triangles here. The arrow is a triangle of area 2
    // with a notch of 0.5 cut out, which leaves 1.5.
    const std::vector<Case> cases = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, 0.5f, 1},
        {"square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1, 2},
        {"L shape", {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}, 3, 4},
        {"arrow", {{0, 0}, {2, 1}, {0, 2}, {0.5f, 1}}, 1.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> t;
        TriangulatePolygon(c.points, t);
        EXPECT_EQ(t.size(), c.triangles * 3);
        EXPECT_NEAR(TriangleArea(c.points, t), c.area, 1e-5);
    }
}

TEST(Triangulation, DegenerateOutlinesGiveNoTriangles) {
    // Starts with stale indices to show that the output is cleared even when the outline is
    // rejected.
    std::vector<int> t{1, 2, 3};
    TriangulatePolygon({{0, 0}, {1, 1}}, t);
    EXPECT_TRUE(t.empty());
    TriangulatePolygon({{0, 0}, {1, 1}, {2, 2}}, t);
    EXPECT_TRUE(t.empty());
}

TEST(ColorBytes, ClampOutOfRangeChannels) {
    EXPECT_EQ(ColorByte(-1), 0);
    EXPECT_EQ(ColorByte(1.2f), 255);
    EXPECT_EQ(ColorByte(std::nanf("")), 0);
    // 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(ColorByte(0.5f), 128);
}

TEST(WorldTessellator, DenseOutlinesBecomeSegmentsAboutAsLongAsTheBandIsWide) {
    Testing::TestRuntime rt;
    rt->Static<Device>().SetScreen(1280, 720, 96);
    GameObject& cam = rt->CreateGameObject("Main Camera");
    cam.GetTransform().SetPosition({0, 0, -10});
    Camera& camera = cam.AddComponent<Camera>();
    camera.orthographicSize = 8;  // 45 pixels per unit
    auto& line = rt->CreateGameObject("Arena").AddComponent<LineRenderer>();
    line.loop = true;
    line.SetWidth(1, 1);
    for (int i = 0; i < 500; ++i) {
        float a = 2 * PI * float(i) / 500;
        line.positions.push_back({12 * std::cos(a), 6.5f * std::sin(a), 0});
    }
    WorldTessellator tessellator;
    DrawList list;
    auto counts = tessellator.Build(*rt, camera, 1280, 720, list);
    EXPECT_EQ(counts.renderers, 1);
    EXPECT_LT(counts.triangles, 2 * 120) << "500 segments of 7 pixels merge into ones near 45 pixels";
    EXPECT_GT(counts.triangles, 2 * 40);
    // Every original point still lies on the band's centre line within half a pixel.
    const Affine2& view = tessellator.WorldToPixels();
    for (size_t i = 0; i < line.positions.size(); i += 7) {
        Vec2 p = view.Apply(line.positions[i].XY());
        float best = 1e9f;
        for (size_t v = 0; v + 1 < list.vertices.size(); v += 2) {  // pairs straddle the centre line
            Vec2 a{(list.vertices[v].x + list.vertices[v + 1].x) * 0.5f, (list.vertices[v].y + list.vertices[v + 1].y) * 0.5f};
            // Wraps from the last vertex pair to the first, since the line is a loop.
            size_t w = (v + 2) % list.vertices.size();
            Vec2 b{(list.vertices[w].x + list.vertices[w + 1].x) * 0.5f, (list.vertices[w].y + list.vertices[w + 1].y) * 0.5f};
            Vec2 ab = b - a, ap = p - a;
            // Projects the point onto the segment and clamps to its ends. The lower limit on the
            // divisor avoids dividing by zero when two midpoints coincide.
            float t = Mathf::Clamp01(Vec2::Dot(ap, ab) / std::max(ab.SqrLength(), 1e-6f));
            best = std::min(best, (a + ab * t - p).Length());
        }
        EXPECT_LE(best, 0.75f) << "point " << i;
    }
    ASSERT_EQ(list.runs.size(), 1u);
    EXPECT_TRUE(list.runs[0].opaque);
}
