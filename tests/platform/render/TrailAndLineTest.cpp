/*
 * Exercises the gradient, the trail and the line component without drawing anything. The gradient
 * tests set keys and sample colours directly. The renderer tests attach a component to an object
 * in a test runtime, and the trail test steps that runtime by hand so that point ages are exact.
 */
#include <gtest/gtest.h>

#include "platform/render/Gradient.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/TrailRenderer.h"
#include "tests/support/Harness.h"

using namespace Engine;

TEST(Gradient, BlendsBetweenKeysAndHoldsBeyondThem) {
    Gradient g;
    // The colour keys are passed latest first, yet 0.25 must give blue and 0.75 red. Alpha runs
    // from 1 to 0 over the full range, so t = 0.5 is half red, half blue at alpha 0.5.
    g.SetKeys({{Color(1, 0, 0), 0.75f}, {Color(0, 0, 1), 0.25f}}, {{1, 0}, {0, 1}});
    struct Case { float t; Color expected; };
    const Case cases[] = {
        {0.0f, {0, 0, 1, 1}},  {0.25f, {0, 0, 1, 0.75f}}, {0.5f, {0.5f, 0, 0.5f, 0.5f}},
        {0.75f, {1, 0, 0, 0.25f}}, {1.0f, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Color got = g.Evaluate(c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5);
        EXPECT_NEAR(got.g, c.expected.g, 1e-5);
        EXPECT_NEAR(got.b, c.expected.b, 1e-5);
        EXPECT_NEAR(got.a, c.expected.a, 1e-5);
    }
}

TEST(Gradient, OneColourKeyAndTwoAlphaKeysColourTheWholeTrail) {
    Gradient g;
    // Both alpha keys sit at time 0, leaving no interval to blend across; alpha must still be 1
    // everywhere.
    g.SetKeys({{Color(0.2f, 0.4f, 0.6f), 0}}, {{1, 0}, {1, 0}});
    for (float t : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(g.Evaluate(t), Color(0.2f, 0.4f, 0.6f, 1));
}

TEST(TrailRenderer, KeepsThePointsOfTheLastTimeSeconds) {
    Testing::TestRuntime rt;
    GameObject& go = rt->CreateGameObject("ball");
    auto& trail = go.AddComponent<TrailRenderer>();
    trail.time = 0.09f;
    trail.minVertexDistance = 0.5f;
    for (int i = 0; i < 10; ++i) {
        go.GetTransform().SetPosition({float(i), 0, 0});
        rt.Step(1, 0.02f);
    }
    // Points younger than 0.09 s: five frames' worth, oldest first.
    ASSERT_EQ(trail.GetPositionCount(), 5);
    EXPECT_EQ(trail.Points().front().position, Vec3(5, 0, 0));
    EXPECT_EQ(trail.Points().back().position, Vec3(9, 0, 0));

    // 0.2 from the last point at x = 9, under the 0.5 minimum, so no point is added.
    go.GetTransform().SetPosition({9.2f, 0, 0});  // closer than minVertexDistance
    rt.Step(1, 0.02f);
    EXPECT_EQ(trail.Points().back().position, Vec3(9, 0, 0));
    // Points already laid keep ageing without emission: 10 steps of 0.02 s exceed the 0.09 s
    // lifetime.
    trail.emitting = false;
    rt.Step(10, 0.02f);
    EXPECT_EQ(trail.GetPositionCount(), 0);
}

TEST(LineRenderer, PositionsByIndexWithBoundsAndLocalSpace) {
    Testing::TestRuntime rt;
    GameObject& go = rt->CreateGameObject("line");
    go.GetTransform().SetPosition({10, 0, 0});
    auto& line = go.AddComponent<LineRenderer>();
    line.SetPositionCount(2);
    line.SetPosition(1, {1, 2, 0});
    // With two positions the valid indices are 0 and 1; this write is logged and dropped.
    line.SetPosition(2, {9, 9, 9});
    EXPECT_TRUE(rt.LogContains("out of bounds"));
    EXPECT_EQ(line.GetPositionCount(), 2);
    EXPECT_EQ(line.GetPosition(1), Vec3(1, 2, 0));
    EXPECT_EQ(line.WorldPosition(1), Vec3(1, 2, 0));
    // Stored positions now count from the object at x = 10, so 1 becomes 11.
    line.useWorldSpace = false;
    EXPECT_EQ(line.WorldPosition(1), Vec3(11, 2, 0));
    line.SetPositionCount(-1);
    EXPECT_EQ(line.GetPositionCount(), 0);
}
