#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/Geometry.h"

using namespace Engine;

namespace {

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
    EXPECT_EQ(ColorByte(0.5f), 128);
}
