#include <gtest/gtest.h>

#include "platform/physics/CapsuleCollider2D.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PolygonCollider2D.h"
#include "tests/platform/physics/PhysicsTestKit.h"

using namespace Engine;
using namespace PhysicsTest;

namespace {

constexpr int NEAR_LAYER = 8;
constexpr int FAR_LAYER = 9;

struct RaycastTest : PhysicsScene {
    GameObject* nearBox = nullptr;
    GameObject* farBox = nullptr;
    // Near covers x -0.5 to 0.5 and Far x 4.5 to 5.5, both with their top at y 0.5; the expected
    // points and distances below come from these faces.
    void SetUp() override {
        nearBox = &StaticBox("Near", {0, 0}, {1, 1}, NEAR_LAYER);
        farBox = &StaticBox("Far", {5, 0}, {1, 1}, FAR_LAYER);
    }
};

}  // namespace

TEST_F(RaycastTest, TheFirstColliderOnTheMaskAlongTheRayIsHit) {
    struct Case {
        const char* name;
        Vec2 origin, direction;
        float distance;
        uint32_t mask;
        const char* expected;  // object name, or null
        float expectedDistance;
        Vec2 expectedPoint, expectedNormal;
    };
    // A mask has one bit per layer, so layer 8 is 256 and layer 9 is 512.
    const uint32_t nearOnly = 1u << NEAR_LAYER, farOnly = 1u << FAR_LAYER;
    // From x -10 the near face at -0.5 is 9.5 away, so a ray of length 9 misses it, and the far
    // face at 4.5 is 14.5 away. Direction (7, 0) must give the same 9.5, because distances are in
    // world units and not in multiples of the direction.
    const Case cases[] = {
        {"all layers: the nearer box", {-10, 0}, {1, 0}, 100, Physics2D::ALL_LAYERS, "Near", 9.5f, {-0.5f, 0}, {-1, 0}},
        {"far layer only", {-10, 0}, {1, 0}, 100, farOnly, "Far", 14.5f, {4.5f, 0}, {-1, 0}},
        {"direction need not be unit", {-10, 0}, {7, 0}, 100, nearOnly, "Near", 9.5f, {-0.5f, 0}, {-1, 0}},
        {"from the other side", {10, 0}, {-1, 0}, 100, nearOnly, "Near", 9.5f, {0.5f, 0}, {1, 0}},
        {"too short", {-10, 0}, {1, 0}, 9, Physics2D::ALL_LAYERS, nullptr, 0, {}, {}},
        {"layer without colliders", {-10, 0}, {1, 0}, 100, 1u << 10, nullptr, 0, {}, {}},
        {"missing above", {-10, 2}, {1, 0}, 100, Physics2D::ALL_LAYERS, nullptr, 0, {}, {}},
        {"downwards onto the top", {5, 10}, {0, -1}, Physics2D::INFINITE_DISTANCE, Physics2D::ALL_LAYERS, "Far", 9.5f, {5, 0.5f}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit2D hit = Physics2D::Raycast(c.origin, c.direction, c.distance, {c.mask});
        // A null name marks a case that must miss; its other expected values are unused.
        if (!c.expected) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit.collider->GetGameObject().Name(), c.expected);
        EXPECT_NEAR(hit.distance, c.expectedDistance, 0.02f);
        ExpectNear(hit.point, c.expectedPoint, 0.02f);
        ExpectNear(hit.normal, c.expectedNormal, 1e-4f);
        // Any finite distance divided by an infinite length is 0, so the fraction carries no
        // information for an endless ray.
        if (std::isinf(c.distance)) EXPECT_EQ(hit.fraction, 0);
        else EXPECT_NEAR(hit.fraction, hit.distance / c.distance, 1e-5f);
    }
}

// At 2^31 neighbouring floats are 256 apart, so a hit point worked out from the ray's far end
// could not be this exact.
TEST_F(RaycastTest, AVeryLongRayStaysPrecise) {
    // The pointer's ray tests use 2^31 units; Box2D alone would be off by metres at that length.
    RaycastHit2D hit = Physics2D::Raycast({-10, 0.25f}, {1, 0}, 2147483648.0f, {Physics2D::ALL_LAYERS});
    ASSERT_TRUE(hit);
    ExpectNear(hit.point, {-0.5f, 0.25f}, 0.02f);
    // Near y 2147483 floats are 0.25 apart, yet the point must be within 0.05 of the box's top.
    RaycastHit2D down = Physics2D::Raycast({5.2f, 2147483.0f}, {0, -1}, 2147483648.0f, {Physics2D::ALL_LAYERS});
    ASSERT_TRUE(down);
    ExpectNear(down.point, {5.2f, 0.5f}, 0.05f);
}

// Long rays are cut to the world's bounds first; a static line that was put somewhere else, or
// turned, must be found where it is now, not where the bounds saw it before.
TEST_F(RaycastTest, ALongRayFindsAStaticLineWhereverItWasMovedOrTurned) {
    GameObject& line = Make("Line", {0, -3});
    line.AddComponent<EdgeCollider2D>().SetPoints({{-3, 0}, {-2, 0.25f}, {-1, 0}, {0, 0.25f}});
    Steps(1);
    const float longest = 2147483648.0f;
    auto downAt = [&](float x) { return Physics2D::Raycast({x, 10}, {0, -1}, longest, {Physics2D::ALL_LAYERS}); };
    RaycastHit2D before = downAt(-1.5f);
    ASSERT_TRUE(before);
    EXPECT_EQ(&before.collider->GetGameObject(), &line);
    ExpectNear(before.point, {-1.5f, -2.875f}, 0.05f);

    struct Case {
        const char* name;
        Vec2 position;
        float degrees;
        float x;       // where a ray straight down meets the line
        Vec2 expected;
    };
    const Case cases[] = {
        {"moved far below", {0, -40}, 0, -1.5f, {-1.5f, -39.875f}},
        {"moved far to the side", {60, -3}, 0, 58.5f, {58.5f, -2.875f}},
        {"turned upside down in place", {0, -3}, 180, 1.5f, {1.5f, -3.125f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.GetTransform().SetPositionAndRotation({c.position.x, c.position.y, 0}, Quat::Euler(0, 0, c.degrees));
        Steps(1);
        RaycastHit2D hit = downAt(c.x);
        ASSERT_TRUE(hit);
        EXPECT_EQ(&hit.collider->GetGameObject(), &line);
        ExpectNear(hit.point, c.expected, 0.05f);
    }
}

TEST_F(RaycastTest, ARayStartingInsideAColliderHitsItAtTheOriginUnlessSwitchedOff) {
    RaycastHit2D inside = Physics2D::Raycast({0, 0}, {1, 0});
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside.collider, &Shape(*nearBox));
    EXPECT_EQ(inside.distance, 0);
    // There is no surface to take a normal from at the start, so it is the ray's direction
    // reversed.
    ExpectNear(inside.normal, {-1, 0}, 1e-6f);
    // The box around the origin is now skipped entirely, not hit on its way out, so the far box
    // comes first.
    Physics2D::SetQueriesStartInColliders(false);
    RaycastHit2D next = Physics2D::Raycast({0, 0}, {1, 0});
    ASSERT_TRUE(next);
    EXPECT_EQ(next.collider, &Shape(*farBox));
}

TEST_F(RaycastTest, TriggersAreHitUnlessQueriesSkipThem) {
    Shape(*nearBox).SetIsTrigger(true);
    EXPECT_EQ(Physics2D::Raycast({-10, 0}, {1, 0}).collider, &Shape(*nearBox));
    Physics2D::SetQueriesHitTriggers(false);
    EXPECT_EQ(Physics2D::Raycast({-10, 0}, {1, 0}).collider, &Shape(*farBox));
    // The same switch covers overlap queries, not just rays.
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
}

TEST_F(RaycastTest, DisabledCollidersAreNotHit) {
    Shape(*nearBox).SetEnabled(false);
    EXPECT_EQ(Physics2D::Raycast({-10, 0}, {1, 0}).collider, &Shape(*farBox));
}

TEST_F(RaycastTest, RaycastAllListsEveryColliderNearestFirst) {
    std::vector<RaycastHit2D> hits;
    EXPECT_EQ(Physics2D::RaycastAll({-10, 0}, {1, 0}, 100, {Physics2D::ALL_LAYERS}, hits), 2);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &Shape(*nearBox));
    EXPECT_EQ(hits[1].collider, &Shape(*farBox));
}

TEST_F(RaycastTest, ARayFromTheCameraFindsTheNearestColliderAlongItsDepth) {
    // A catch-all collider behind the play plane on its own layer, as the pointer needs.
    constexpr int POINTER_LAYER = 9;
    // Shares layer 9 with the far box, but the rays below pass x 0.2 and 0.3, well away from that
    // box's x 4.5 to 5.5.
    GameObject& catcher = StaticBox("Catcher", {0, 0}, {100, 100}, POINTER_LAYER);
    // Box2D has no depth; the z of the transform is what places the collider along the camera's
    // ray.
    catcher.GetTransform().SetPosition({0, 0, 1});
    Ray ray({0.2f, 0.1f, -10}, {0, 0, 1});
    RaycastHit2D any = Physics2D::GetRayIntersection(ray, Physics2D::INFINITE_DISTANCE, {Physics2D::ALL_LAYERS});
    ASSERT_TRUE(any);
    EXPECT_EQ(any.collider, &Shape(*nearBox));
    // From z -10 the near box at z 0 is 10 away and the catcher at z 1 is 11 away, so the box wins
    // although both cover the point.
    EXPECT_NEAR(any.distance, 10, 1e-4f);
    RaycastHit2D pointer = Physics2D::GetRayIntersection(ray, 2147483648.0f, {1u << POINTER_LAYER});
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer.collider, &Shape(catcher));
    ExpectNear(pointer.point, {0.2f, 0.1f}, 1e-5f);
    EXPECT_NEAR(pointer.distance, 11, 1e-4f);
    // A slanted ray meets each plane at its own point.
    Ray slanted({-3, 0, -10}, {0.3f, 0, 1});
    // The plane at z 1 is reached after 11 units of depth, where x is -3 + 0.3 * 11 = 0.3.
    RaycastHit2D hit = Physics2D::GetRayIntersection(slanted, 100, {1u << POINTER_LAYER});
    ASSERT_TRUE(hit);
    ExpectNear(hit.point, {0.3f, 0}, 1e-4f);
    // The nearest plane is 10 away, beyond the limit of 5.
    EXPECT_FALSE(Physics2D::GetRayIntersection(ray, 5, {Physics2D::ALL_LAYERS}));
}

TEST_F(RaycastTest, OverlapQueriesFindCollidersUnderAPointOrCircle) {
    EXPECT_EQ(Physics2D::OverlapPoint({0.4f, 0.4f}), &Shape(*nearBox));
    EXPECT_EQ(Physics2D::OverlapPoint({0.4f, 0.4f}, {1u << FAR_LAYER}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({2, 0}), nullptr);
    // From x 2.5 the faces at 0.5 and 4.5 are both 2 away, so radius 1.9 touches neither box and
    // 2.1 in the next query touches both.
    EXPECT_EQ(Physics2D::OverlapCircle({2.5f, 0}, 1.9f), nullptr);
    std::vector<Collider2D*> found;
    EXPECT_EQ(Physics2D::OverlapCircleAll({2.5f, 0}, 2.1f, {Physics2D::ALL_LAYERS}, found), 2);
}

TEST_F(RaycastTest, ClosestPointOfEachShapeKind) {
    // Box2D keeps a 0.01 skin around polygons and edges, hence the tolerance.
    GameObject& box = StaticBox("Box", {20, 0}, {2, 2});
    GameObject& circle = Make("Circle", {30, 0});
    circle.AddComponent<CircleCollider2D>().SetRadius(1);
    GameObject& capsule = Make("Capsule", {40, 0});
    capsule.AddComponent<CapsuleCollider2D>().SetSize({1, 3});
    GameObject& triangle = Make("Triangle", {50, 0});
    triangle.AddComponent<PolygonCollider2D>().SetPoints({{0, 0}, {2, 0}, {0, 2}});
    GameObject& edge = Make("Edge", {60, 0});
    edge.AddComponent<EdgeCollider2D>().SetPoints({{-1, 0}, {1, 0}});
    struct Case {
        const char* name;
        GameObject* object;
        Vec2 query, expected;
        float tolerance;
    };
    const float skin = 0.02f;
    // For the capsule's radius of 0.5 this comes to 0.067 + 0.02 = 0.087.
    const float capTolerance = 0.134f * 0.5f + skin;  // a capsule's cap is up to 13.4 % of r flatter
    // A query inside a shape returns the query point itself. The capsule is 1 wide and 3 high, so
    // its cap centres are 1 above and below the middle and its end is at 1.5. The triangle's
    // slanted side is x + y = 2 in local terms, so (2, 2) projects to (1, 1).
    const Case cases[] = {
        {"box side", &box, {23, 0}, {21, 0}, skin},
        {"box corner", &box, {23, 3}, {21, 1}, skin},
        {"inside the box", &box, {20.3f, 0.2f}, {20.3f, 0.2f}, skin},
        {"circle", &circle, {30, 3}, {30, 1}, skin},
        {"capsule side", &capsule, {43, 0}, {40.5f, 0}, skin},
        {"capsule end", &capsule, {40, 5}, {40, 1.5f}, capTolerance},
        {"triangle hypotenuse", &triangle, {52, 2}, {51, 1}, skin},
        {"edge", &edge, {60.5f, 2}, {60.5f, 0}, skin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Physics2D::ClosestPoint(c.query, Shape(*c.object)), c.expected, c.tolerance);
    }
    // Off the axis, the cap's point lies on (or just inside) its arc, on the query's side.
    Vec2 cap = Physics2D::ClosestPoint({43, 4}, Shape(capsule));
    // (40, 1) is the centre of the upper cap. The query lies at 45 degrees from it, so the exact
    // arc point would be about (40.35, 1.35); the two lower bounds reject an answer on the axis or
    // on the straight side.
    EXPECT_NEAR(Vec2::Distance(cap, {40, 1}), 0.5f, capTolerance);
    EXPECT_GT(cap.x, 40.1f);
    EXPECT_GT(cap.y, 1.1f);
}

TEST_F(RaycastTest, ClosestColliderPicksTheNearestAndTheEarlierOnATie) {
    GameObject& left = StaticBox("Left", {-3, 10}, {1, 1});
    GameObject& right = StaticBox("Right", {3, 10}, {1, 1});
    GameObject& far = StaticBox("Farther", {0, 20}, {1, 1});
    // Right is listed before left, so the tie below shows that list order decides, not position.
    Collider2D* candidates[] = {&Shape(far), &Shape(right), &Shape(left)};
    // Left and right are both 2.5 away, the third box 9.5. A later candidate has to be strictly
    // nearer to replace an earlier one.
    ClosestColliderResult tie = Physics2D::ClosestCollider({0, 10}, candidates);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie.collider, &Shape(right));
    ExpectNear(tie.point, {2.5f, 10}, 0.02f);
    // From x -1 the left box is 1.5 away and the right one 3.5, so the nearer wins although it is
    // last in the list.
    ClosestColliderResult leftSide = Physics2D::ClosestCollider({-1, 10}, candidates);
    EXPECT_EQ(leftSide.collider, &Shape(left));
    Shape(left).SetEnabled(false);
    EXPECT_EQ(Physics2D::ClosestCollider({-1, 10}, candidates).collider, &Shape(right));
}

TEST_F(RaycastTest, ConcavePolygonsAreCutIntoConvexPieces) {
    GameObject& l = Make("L", {0, 10});
    auto& shape = l.AddComponent<PolygonCollider2D>();
    // The corner at (1, 1) turns inward. The tested points are, in local terms, (2.5, 0.5) in the
    // foot, (0.5, 2.5) in the upright and (2, 2) in the notch, which a plain convex hull would
    // wrongly include.
    shape.SetPoints({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    EXPECT_GE(shape.Fixtures().size(), 2u);
    EXPECT_EQ(Physics2D::OverlapPoint({2.5f, 10.5f}), &shape);
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 12.5f}), &shape);
    EXPECT_EQ(Physics2D::OverlapPoint({2, 12}), nullptr);  // in the notch

    GameObject& bowtie = Make("Bowtie", {10, 10});
    // In this order the sides (0, 0)-(2, 2) and (2, 0)-(0, 2) cross at (1, 1), so the outline is
    // reported in the log.
    bowtie.AddComponent<PolygonCollider2D>().SetPoints({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_TRUE(rt.LogContains("not a simple polygon"));
    GameObject& line = Make("Degenerate", {20, 10});
    line.AddComponent<BoxCollider2D>().SetSize({0, 1});
    EXPECT_TRUE(rt.LogContains("degenerate part of the shape"));
    // A box of zero width has no area to build a fixture from; the component stays on the object
    // without one.
    EXPECT_FALSE(Shape(line).HasFixtures());
}
