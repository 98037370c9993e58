#include <gtest/gtest.h>

#include "game/hud/ArenaCreator.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {
// The arena must get its fields before the batch ends on return, or it would be built from its
// default values. The line and the collider are added to the same object because the arena fills
// them in.
ArenaCreator& MakeArena(Runtime& rt, Vec2 radius, float width, float angle, int resolution) {
    Runtime::CreationBatch batch(rt);
    GameObject& g = rt.CreateGameObject("arena");
    g.AddComponent<LineRenderer>();
    g.AddComponent<EdgeCollider2D>();
    auto& arena = g.AddComponent<ArenaCreator>();
    arena.radius = radius;
    arena.width = width;
    arena.rotationAngle = angle;
    arena.resolution = resolution;
    return arena;
}
}  // namespace

TEST(ArenaCreator, OutlineGoesOnceAroundThenOverlapsItsStart) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    ArenaCreator& arena = MakeArena(*rt, {2, 1}, 1, 0, 4);
    const auto& line = Testing::ComponentOf<LineRenderer>(arena).GetPositions();
    // Resolution 4 means quarter turns. Index 4 closes the loop, index 5 repeats the second point
    // and index 6 returns to the start, which makes resolution + 3 = 7 points.
    const Vec2 expected[] = {{2, 0}, {0, 1}, {-2, 0}, {0, -1}, {2, 0}, {0, 1}, {2, 0}};
    ASSERT_EQ(line.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(line[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(line[i].y, expected[i].y, 1e-5) << i;
    }
    EXPECT_FLOAT_EQ(Testing::ComponentOf<LineRenderer>(arena).startWidth, 1);
}

TEST(ArenaCreator, ColliderRunsHalfAWidthInsideTheLine) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    ArenaCreator& arena = MakeArena(*rt, {6, 3}, 1, 45, 64);
    const auto& line = Testing::ComponentOf<LineRenderer>(arena).GetPositions();
    const auto& edge = Testing::ComponentOf<EdgeCollider2D>(arena).GetPoints();
    ASSERT_EQ(edge.size(), line.size());
    for (size_t i = 0; i < edge.size(); ++i) {
        // The inset is measured towards the centre, not along the ellipse's normal: with width 1
        // each collider point is 0.5 nearer the centre than its line point.
        float lineRadius = line[i].XY().Length();
        EXPECT_NEAR(lineRadius - edge[i].Length(), 0.5f, 1e-4) << i;
    }
    // The 45-degree turn puts the long axis on the diagonal.
    EXPECT_NEAR(line[0].x, 6 * std::cos(PI / 4), 1e-4);
    EXPECT_NEAR(line[0].y, 6 * std::sin(PI / 4), 1e-4);
}
