#include <gtest/gtest.h>

#include <cmath>

#include "game/match/ArenaCreator.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {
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
        float lineRadius = line[i].XY().Length();
        EXPECT_NEAR(lineRadius - edge[i].Length(), 0.5f, 1e-4) << i;
    }
    // The 45-degree turn puts the long axis on the diagonal.
    EXPECT_NEAR(line[0].x, 6 * std::cos(PI / 4), 1e-4);
    EXPECT_NEAR(line[0].y, 6 * std::sin(PI / 4), 1e-4);
}

// Outlines that collapse (a flattened ellipse goes out and back along one line, a point-sized
// one, a band wider than the arena) still give the physics a collider it takes, and a body
// dropped on it is stepped.
TEST(ArenaCreator, CollapsedOutlinesStillMakeAColliderThePhysicsTakes) {
    struct Case {
        Vec2 radius;
        float width;
        int resolution;
    } cases[] = {{{9, 1e-45f}, 0.5f, 200}, {{1e-45f, 6}, 0.5f, 500}, {{0, 0}, 0.5f, 64}, {{1, 1}, 5, 64},
                 {{9, 0.004f}, 0.5f, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius.x << " x " << c.radius.y << ", width " << c.width);
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        ArenaCreator& arena = MakeArena(*rt, c.radius, c.width, 0, c.resolution);
        EXPECT_EQ(Testing::ComponentOf<EdgeCollider2D>(arena).GetPoints().size(), size_t(c.resolution + 3));
        GameObject& ball = rt->CreateGameObject("ball");
        ball.GetTransform().SetPosition({0.5f, 0.5f, 0});
        ball.AddComponent<Rigidbody2D>();
        ball.AddComponent<CircleCollider2D>().SetRadius(0.2f);
        rt.Step(30);
        EXPECT_TRUE(std::isfinite(ball.GetTransform().GetPosition().x));
    }
}
