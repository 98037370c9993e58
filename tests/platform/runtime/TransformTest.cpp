/*
 * Checks the transform hierarchy: world placement from local values, reparenting, lookup by name,
 * cached placements and the pose version, along with the Euler and rounding maths. Most placement
 * tests don't list expected numbers. They compare a transform with Reference, which walks the
 * parent chain in double precision from the current local values, and ExpectPlacedLikeTheChain
 * makes that comparison for points, directions, axes, rotation and scale. Chain builds the root,
 * mid and leaf objects that these tests edit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {
// The tolerance holds for each component on its own, not for the distance between the points.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The placement a transform must have, worked out in double precision from the local values
// of the chain it hangs in now: scale, rotate, translate, level by level up to the root.
struct Reference {
    double x, y, z;

    // Normalising first keeps float drift in the quaternion from scaling the result; a zero
    // quaternion would divide by zero. For 90 degrees about z, q is (0, 0, 0.7071, 0.7071) and v =
    // (1, 0, 0) gives t = (0, 1.4142, 0). Then x is 1 - 0.7071 * 1.4142 = 0 and y is 0.7071 *
    // 1.4142 = 1, so the x axis lands on y.
    static Reference Rotate(const Quat& qf, Reference v) {
        double n = std::sqrt(double(qf.x) * qf.x + double(qf.y) * qf.y + double(qf.z) * qf.z + double(qf.w) * qf.w);
        double qx = qf.x / n, qy = qf.y / n, qz = qf.z / n, qw = qf.w / n;
        // v + 2w (u x v) + 2 u x (u x v), u = (qx, qy, qz)
        double tx = 2 * (qy * v.z - qz * v.y), ty = 2 * (qz * v.x - qx * v.z), tz = 2 * (qx * v.y - qy * v.x);
        return {v.x + qw * tx + (qy * tz - qz * ty), v.y + qw * ty + (qz * tx - qx * tz), v.z + qw * tz + (qx * ty - qy * tx)};
    }
    // Starts at the transform itself and ends at the root, and at each level the order must stay
    // scale, rotate, translate. No combined matrix or scale is kept between levels, so shear from
    // uneven scales comes out right.
    static Vec3 Point(const Transform& t, Vec3 local) {
        Reference p{local.x, local.y, local.z};
        for (const Transform* level = &t; level; level = level->GetParent()) {
            Vec3 s = level->GetLocalScale(), o = level->GetLocalPosition();
            p = Rotate(level->GetLocalRotation(), {p.x * s.x, p.y * s.y, p.z * s.z});
            p = {p.x + o.x, p.y + o.y, p.z + o.z};
        }
        return {float(p.x), float(p.y), float(p.z)};
    }
    // Leaves out scale and position, so a direction keeps its length even under a stretched
    // parent.
    static Vec3 Direction(const Transform& t, Vec3 local) {
        Reference v{local.x, local.y, local.z};
        for (const Transform* level = &t; level; level = level->GetParent()) v = Rotate(level->GetLocalRotation(), v);
        return {float(v.x), float(v.y), float(v.z)};
    }
    // Multiplies the scales component by component and ignores the turns between levels. In a
    // sheared chain this is the agreed product, not the real extent along an axis.
    static Vec3 LossyScale(const Transform& t) {
        Vec3 s = Vec3::One();
        for (const Transform* level = &t; level; level = level->GetParent()) s = Vec3::Scale(s, level->GetLocalScale());
        return s;
    }
};

// Everything a transform reports about its world placement against the reference; with
// `invertible`, also the way back from world points.
void ExpectPlacedLikeTheChain(const Transform& t, bool invertible = true, float eps = 2e-4f) {
    ExpectNear(t.GetPosition(), Reference::Point(t, {0, 0, 0}), eps);
    ExpectNear(t.GetLossyScale(), Reference::LossyScale(t), eps);
    // The two unit axes show a wrong turn or scale plainly; the two mixed points bring in z and
    // negative values.
    for (Vec3 p : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0.3f, -2, 1}, Vec3{-4, 2.5f, -0.5f}}) {
        ExpectNear(t.TransformPoint(p), Reference::Point(t, p), eps);
        // Going back divides by the scales, and a scale below 1 enlarges float error, hence ten
        // times the tolerance: 2e-3 by default. With a scale of zero there is no way back, and the
        // caller passes invertible as false.
        if (invertible) ExpectNear(t.InverseTransformPoint(Reference::Point(t, p)), p, 10 * eps);
        ExpectNear(t.TransformDirection(p), Reference::Direction(t, p), eps);
        ExpectNear(t.GetRotation() * p, Reference::Direction(t, p), eps);
        // Checked even when points can't be inverted, because directions don't involve the scale.
        ExpectNear(t.InverseTransformDirection(t.TransformDirection(p)), p, eps);
    }
    ExpectNear(t.Right(), Reference::Direction(t, Vec3::Right()), eps);
    ExpectNear(t.Up(), Reference::Direction(t, Vec3::Up()), eps);
    ExpectNear(t.Forward(), Reference::Direction(t, Vec3::Forward()), eps);
}

struct Level {
    Vec3 position;
    Vec3 euler;
    // The default matters for levels left out of a list: Chain(rt, {}) gets unit scales instead of
    // scales of zero.
    Vec3 scale{1, 1, 1};
};

// root -> mid -> leaf, from three levels of local values.
struct Chain {
    Transform* root;
    Transform* mid;
    Transform* leaf;

    // The objects are parented first and given their local values afterwards, so the numbers in a
    // level are exactly the local ones and no reparenting recalculates them. The array reference
    // accepts at most three levels, and missing ones take Level's defaults.
    Chain(Runtime& rt, const Level (&levels)[3]) {
        root = &rt.CreateGameObject("root").GetTransform();
        mid = &rt.CreateGameObject("mid", root).GetTransform();
        leaf = &rt.CreateGameObject("leaf", mid).GetTransform();
        Transform* ts[3] = {root, mid, leaf};
        for (int i = 0; i < 3; ++i) {
            ts[i]->SetLocalPosition(levels[i].position);
            ts[i]->SetLocalEulerAngles(levels[i].euler);
            ts[i]->SetLocalScale(levels[i].scale);
        }
    }
};
}  // namespace

TEST(Transform, WorldPlacementComposesParentPositionRotationAndScale) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Transform& parent = rt->CreateGameObject("p").GetTransform();
    Transform& child = rt->CreateGameObject("c", &parent).GetTransform();
    parent.SetPosition({1, 2, 0});
    parent.SetEulerAngles({0, 0, 90});
    parent.SetLocalScale({2, 2, 1});
    // Seen from the parent, (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved by (1,
    // 2, 0), which gives (1, 4, 0).
    child.SetLocalPosition({1, 0, 0});
    ExpectNear(child.GetPosition(), {1, 4, 0});
    EXPECT_NEAR(child.GetEulerAngles().z, 90, 1e-3);
    // The way back runs in the opposite order: the world origin less the parent's position is (-1,
    // -2, 0), turned by -90 degrees it is (-2, 1, 0), and divided by the scale of 2 it is (-1,
    // 0.5, 0).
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
    // World placement is kept by default, so the local values are recalculated against a parent
    // that is both moved and turned by 45 degrees.
    c.SetParent(&a);
    ExpectNear(c.GetPosition(), {1, 1, 0});
    EXPECT_NEAR(c.GetEulerAngles().z, 0, 1e-3);

    // With false the local values stay and the world placement changes: local (0, 0, 0) now means
    // the parent's (5, 0, 0).
    b.SetParent(&a, false);
    ExpectNear(b.GetLocalPosition(), {0, 0, 0});
    ExpectNear(b.GetPosition(), {5, 0, 0});

    a.SetParent(&c);  // would be a cycle: ignored
    EXPECT_EQ(a.GetParent(), nullptr);
    // The refused call changed nothing: c and b are still children of a.
    EXPECT_EQ(a.GetChildCount(), 2);
    // A null parent makes c a root again, and the world placement is kept here too.
    c.SetParent(nullptr);
    EXPECT_EQ(a.GetChildCount(), 1);
    ExpectNear(c.GetPosition(), {1, 1, 0});
}

TEST(Transform, ReparentingUnderAnInactiveParentDisablesTheChild) {
    // Starts as false, so a true value can only come from a call to OnEnable.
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
    // The object's own active setting isn't touched. Only its ancestry changes, which is why
    // detaching it below enables the component again.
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
    // Each part of a path is looked up among direct children only, so a grandchild isn't found by
    // its bare name.
    EXPECT_EQ(root.Find("Hand"), nullptr);
    // A path that matches only in part gives null, not the last object reached.
    EXPECT_EQ(root.Find("Arm/Foot"), nullptr);
}

TEST(Math, EulerRoundTripAndRotation) {
    struct Case {
        Vec3 euler;
    };
    for (Case c : {Case{{0, 0, 30}}, Case{{10, 20, 30}}, Case{{0, 270, 0}}, Case{{45, 0, 300}}}) {
        Quat q = Quat::Euler(c.euler);
        // The rotations are compared, not the angles, because different Euler triples can describe
        // the same rotation.
        Quat back = Quat::Euler(q.EulerAngles());
        EXPECT_LT(Quat::Angle(q, back), 0.05f) << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
    // These two fix the direction of positive turns: about z, x goes to y; about y, z goes to x.
    ExpectNear(Quat::Euler(0, 0, 90) * Vec3{1, 0, 0}, {0, 1, 0});
    ExpectNear(Quat::Euler(0, 90, 0) * Vec3{0, 0, 1}, {1, 0, 0});
}

TEST(Math, RoundHalvesToEven) {
    // Ties go to the even neighbour. Rounding halves away from zero would give 3 here and -1 for
    // -0.5.
    EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
    EXPECT_EQ(Mathf::RoundToInt(-0.5f), 0);
}

TEST(Transform, WorldPlacementIsTheParentChainsForTurnsAboutZAndTiltsAlike) {
    struct Case {
        const char* name;
        Level levels[3];  // root, mid, leaf
    };
    // Covers chains that turn only about z and chains tilted about x or y, which must obey the
    // same rule. In the sheared case a root scaled by (2, 0.5) over a mid turned by 45 degrees
    // leaves axes that are no longer perpendicular, so a single position, rotation and scale can't
    // describe the result. A scale of -1 in the flat chain adds a mirrored axis.
    const Case cases[] = {
        {"turns about z, uniform scales",
         {{{1, 2, 0}, {0, 0, 30}, {2, 2, 1}}, {{0.5f, -1, 0}, {0, 0, -75}, {1, 1, 1}}, {{0.3f, 0.2f, 0}, {0, 0, 200}, {0.5f, 0.5f, 1}}}},
        {"a stretched parent under a turned one shears its child",
         {{{0, 0, 0}, {0, 0, 0}, {2, 0.5f, 1}}, {{1, 1, 0}, {0, 0, 45}, {1, 3, 1}}, {{0.2f, 0.1f, 0}, {0, 0, 10}, {1, 1, 1}}}},
        {"depths and z scales along a flat chain",
         {{{0, 0, -10}, {0, 0, 90}, {1, 1, 2}}, {{3, 0, 1.5f}, {0, 0, 180}, {1, 1, 0.5f}}, {{0, 2, -3}, {0, 0, 270}, {-1, 1, 3}}}},
        {"a tilted middle level",
         {{{1, 0, 0}, {0, 0, 20}, {1, 1, 1}}, {{0, 1, 2}, {30, 0, 0}, {1, 2, 1}}, {{1, 0, 0.5f}, {0, 45, 15}, {1, 1, 3}}}},
        {"tilted at the root, flat below",
         {{{0, 0, 5}, {0, 60, 0}, {1, 1, 1}}, {{2, 0, 0}, {0, 0, 30}, {1, 1, 1}}, {{0, 1, 0}, {0, 0, -30}, {2, 2, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        Chain chain(*rt, c.levels);
        for (Transform* t : {chain.root, chain.mid, chain.leaf}) ExpectPlacedLikeTheChain(*t);
        for (Vec3 p : {Vec3{0, 0, 0}, Vec3{2, -1, 0.5f}, Vec3{-3, 4, 7}})
            ExpectNear(chain.leaf->InverseTransformPoint(chain.leaf->TransformPoint(p)), p, 1e-3f);
        // Placing by world values lands where asked.
        chain.leaf->SetPosition({4, -3, 1});
        ExpectNear(chain.leaf->GetPosition(), {4, -3, 1});
        Quat turn = Quat::Euler(0, 0, 33);
        chain.leaf->SetRotation(turn);
        // Comparing two turned axes settles the rotation without comparing quaternions, where q
        // and -q mean the same turn.
        ExpectNear(chain.leaf->GetRotation() * Vec3::Right(), turn * Vec3::Right());
        ExpectNear(chain.leaf->GetRotation() * Vec3::Up(), turn * Vec3::Up());
    }
}

TEST(Transform, ACachedWorldPlacementFollowsEveryChangeOnTheChain) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Chain chain(*rt, {{{1, 2, 0}, {0, 0, 30}, {2, 2, 1}}, {{0.5f, -1, 0}, {0, 0, -75}, {1, 1, 1}},
                      {{0.3f, 0.2f, 0}, {0, 0, 200}, {0.5f, 0.5f, 1}}});
    Transform& other = rt->CreateGameObject("other").GetTransform();
    other.SetPosition({-5, 3, 0});
    other.SetEulerAngles({0, 0, 120});
    Transform& leaf = *chain.leaf;
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    // The edits build on one another and run in this order on one chain. The checks after each
    // edit read the world values again, so the next edit always meets a filled cache and has to
    // make it stale. Moving the new parent, for example, only tests something because mid was hung
    // under it just before.
    const Edit edits[] = {
        {"root moved", [&] { chain.root->SetLocalPosition({-2, 1, 0.5f}); }},
        {"mid turned", [&] { chain.mid->SetLocalRotation(Quat::Euler(0, 0, 50)); }},
        {"root scaled unevenly", [&] { chain.root->SetLocalScale({1.5f, 0.5f, 1}); }},
        {"mid placed in the world", [&] { chain.mid->SetPosition({3, 3, 0}); }},
        {"root turned in the world", [&] { chain.root->SetRotation(Quat::Euler(0, 0, -140)); }},
        {"mid tilted", [&] { chain.mid->SetLocalEulerAngles({40, 10, 0}); }},
        {"mid flat again", [&] { chain.mid->SetLocalEulerAngles({0, 0, 10}); }},
        {"root translated", [&] { chain.root->Translate({0.25f, -0.75f, 0}); }},
        {"mid rotated about its own axes", [&] { chain.mid->Rotate({0, 0, 15}); }},
        {"leaf placed and turned together", [&] { leaf.SetPositionAndRotation({1, 1, 1}, Quat::Euler(0, 0, 80)); }},
        {"mid moved to another parent", [&] { chain.mid->SetParent(&other); }},
        {"the new parent moved", [&] { other.SetPosition({7, -2, 0}); }},
        {"mid hung from nothing, keeping its local place", [&] { chain.mid->SetParent(nullptr, false); }},
    };
    ExpectPlacedLikeTheChain(leaf);  // every world value is cached now
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        e.apply();
        // The reference is worked out afresh from the current parents and local values, so no edit
        // needs expected numbers. It shows that world and local values agree, not that a world
        // setter landed where it was asked to.
        ExpectPlacedLikeTheChain(leaf);
        ExpectPlacedLikeTheChain(*chain.mid);
    }
    // The last edit left mid without a parent, so it counts as depth 0 and its child as 1.
    EXPECT_EQ(leaf.Depth(), 1);
    EXPECT_EQ(chain.mid->Depth(), 0);
}

TEST(Transform, PoseVersionChangesWithTheTransformOrAParentOnly) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Chain chain(*rt, {});
    Transform& root = *chain.root;
    Transform& mid = *chain.mid;
    Transform& leaf = *chain.leaf;
    // Places one object in each relation to the leaf: tip below it, side next to its parent, and
    // apart in a tree of its own.
    Transform& tip = rt->CreateGameObject("tip", &leaf).GetTransform();
    Transform& side = rt->CreateGameObject("side", &root).GetTransform();
    Transform& apart = rt->CreateGameObject("apart").GetTransform();
    struct Case {
        const char* name;
        std::function<void()> apply;
        bool leafMoves;
        bool leafReadFirst = true;  // else the version is taken while the leaf is stale
    };
    // The cases share one hierarchy and depend on their order. The stale case needs the root move
    // before it, and turning the other object affects the leaf only because the case before hung
    // the leaf there.
    const Case cases[] = {
        {"reading every pose", [&] { (void)tip.GetPosition(), (void)leaf.GetRotation(), (void)side.GetLossyScale(); }, false},
        {"the leaf moved", [&] { leaf.SetLocalPosition({1, 0, 0}); }, true},
        {"the leaf scaled", [&] { leaf.SetLocalScale({2, 2, 2}); }, true},
        {"its parent turned", [&] { mid.SetLocalEulerAngles({0, 0, 45}); }, true},
        {"the root moved, read in between", [&] { (void)leaf.GetPosition(), root.SetPosition({0, 5, 0}); }, true},
        {"the root moved while the leaf was stale", [&] { root.SetPosition({0, 6, 0}); }, true, false},
        {"its child moved", [&] { tip.SetPosition({9, 9, 9}); }, false},
        {"a sibling of its parent moved", [&] { side.SetLocalPosition({-1, 0, 0}); }, false},
        {"an object elsewhere moved", [&] { apart.SetLocalPosition({3, 3, 3}); }, false},
        {"the sibling hung under it", [&] { side.SetParent(&leaf); }, false},
        {"the leaf hung under the other object", [&] { leaf.SetParent(&apart); }, true},
        {"that object turned", [&] { apart.SetRotation(Quat::Euler(0, 0, 10)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The read brings the leaf up to date, so the change is measured from a fresh pose. The
        // one case that skips it follows a root move after which the leaf's position wasn't read,
        // and a second move must still change the version.
        if (c.leafReadFirst) (void)leaf.GetPosition();
        uint64_t before = leaf.PoseVersion();
        c.apply();
        // Only a difference is asked for, so nothing here relies on how far the version moves or
        // in which direction.
        EXPECT_EQ(leaf.PoseVersion() != before, c.leafMoves);
    }
}

TEST(Transform, UnderAParentScaledToNothingThatAxisOfALocalPlacementIsZero) {
    struct Case {
        const char* name;
        Vec3 parentScale;
        float parentTurn;  // degrees about z
        // With x scaled to nothing, (3, 4, 5) less (1, 1, 0) is (2, 3, 5), and dividing by the
        // scale gives (0, 1.5, 5), with the lost axis set to 0 instead of infinity. In the turned
        // case, undoing the quarter turn first makes it (3, -2, 5), and dropping x leaves (0, -2,
        // 5).
        Vec3 expectedLocal;  // of the world point (3, 4, 5), parent at (1, 1, 0)
    };
    const Case cases[] = {
        {"x scaled to nothing", {0, 2, 1}, 0, {0, 1.5f, 5}},
        {"y scaled to nothing", {2, 0, 1}, 0, {1, 0, 5}},
        {"z scaled to nothing", {1, 1, 0}, 0, {2, 3, 0}},
        {"x scaled to nothing, turned a quarter", {0, 1, 1}, 90, {0, -2, 5}},
        {"nothing scaled away", {2, 2, 1}, 0, {1, 1.5f, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        Transform& parent = rt->CreateGameObject("parent").GetTransform();
        Transform& child = rt->CreateGameObject("child", &parent).GetTransform();
        parent.SetPosition({1, 1, 0});
        parent.SetLocalScale(c.parentScale);
        parent.SetEulerAngles({0, 0, c.parentTurn});
        ExpectNear(parent.InverseTransformPoint({3, 4, 5}), c.expectedLocal);
        // The requested point can't be reached along the lost axis. With x scaled to nothing, the
        // local (0, 1.5, 5) puts the child at (1, 4, 5) in the world, so the test checks the local
        // value and not the world position asked for.
        child.SetPosition({3, 4, 5});
        ExpectNear(child.GetLocalPosition(), c.expectedLocal);
        // False skips the way back from world points, since a scale of zero can't be undone; the
        // rest must still match the chain.
        ExpectPlacedLikeTheChain(child, false);
    }
}
