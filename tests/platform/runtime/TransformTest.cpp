#include <gtest/gtest.h>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Transform, WorldPlacementComposesParentPositionRotationAndScale) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Transform& parent = rt->CreateGameObject("p").GetTransform();
    Transform& child = rt->CreateGameObject("c", &parent).GetTransform();
    parent.SetPosition({1, 2, 0});
    parent.SetEulerAngles({0, 0, 90});
    parent.SetLocalScale({2, 2, 1});
    child.SetLocalPosition({1, 0, 0});
    ExpectNear(child.GetPosition(), {1, 4, 0});
    EXPECT_NEAR(child.GetEulerAngles().z, 90, 1e-3);
    child.SetPosition({0, 0, 0});
    ExpectNear(child.GetLocalPosition(), {-1, 0.5f, 0});
    ExpectNear(parent.InverseTransformPoint(parent.TransformPoint({3, -1, 0})), {3, -1, 0});
}

TEST(Transform, ReparentingKeepsWorldPlacementUnlessAsked) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Transform& a = rt->CreateGameObject("a").GetTransform();
    Transform& b = rt->CreateGameObject("b").GetTransform();
    Transform& c = rt->CreateGameObject("c").GetTransform();
    a.SetPosition({5, 0, 0});
    a.SetEulerAngles({0, 0, 45});
    c.SetPosition({1, 1, 0});
    c.SetParent(&a);
    ExpectNear(c.GetPosition(), {1, 1, 0});
    EXPECT_NEAR(c.GetEulerAngles().z, 0, 1e-3);

    b.SetParent(&a, false);
    ExpectNear(b.GetLocalPosition(), {0, 0, 0});
    ExpectNear(b.GetPosition(), {5, 0, 0});

    a.SetParent(&c);  // would be a cycle: ignored
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(a.GetChildCount(), 2);
    c.SetParent(nullptr);
    EXPECT_EQ(a.GetChildCount(), 1);
    ExpectNear(c.GetPosition(), {1, 1, 0});
}

TEST(Transform, ReparentingUnderAnInactiveParentDisablesTheChild) {
    struct Flag : Behaviour {
        bool enabled = false;
        void OnEnable() override { enabled = true; }
        void OnDisable() override { enabled = false; }
    };
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& hidden = rt->CreateGameObject("hidden");
    hidden.SetActive(false);
    GameObject& g = rt->CreateGameObject("g");
    auto& flag = g.AddComponent<Flag>();
    EXPECT_TRUE(flag.enabled);
    g.GetTransform().SetParent(&hidden.GetTransform());
    EXPECT_FALSE(flag.enabled);
    g.GetTransform().SetParent(nullptr);
    EXPECT_TRUE(flag.enabled);
}

TEST(Transform, FindWalksChildNames) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Transform& root = rt->CreateGameObject("root").GetTransform();
    Transform& arm = rt->CreateGameObject("Arm", &root).GetTransform();
    Transform& hand = rt->CreateGameObject("Hand", &arm).GetTransform();
    EXPECT_EQ(root.Find("Arm/Hand"), &hand);
    EXPECT_EQ(root.Find("Hand"), nullptr);
    EXPECT_EQ(root.Find("Arm/Foot"), nullptr);
}

TEST(Math, EulerRoundTripAndRotation) {
    struct Case {
        Vec3 euler;
    };
    for (Case c : {Case{{0, 0, 30}}, Case{{10, 20, 30}}, Case{{0, 270, 0}}, Case{{45, 0, 300}}}) {
        Quat q = Quat::Euler(c.euler);
        Quat back = Quat::Euler(q.EulerAngles());
        EXPECT_LT(Quat::Angle(q, back), 0.05f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
    ExpectNear(Quat::Euler(0, 0, 90) * Vec3{1, 0, 0}, {0, 1, 0});
    ExpectNear(Quat::Euler(0, 90, 0) * Vec3{0, 0, 1}, {1, 0, 0});
}

TEST(Math, RoundHalvesToEven) {
    EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
    EXPECT_EQ(Mathf::RoundToInt(-0.5f), 0);
}
