/*
 * Exercises small gameplay helpers one at a time: layer tests, component lookup, delayed calls,
 * angle vectors, colour scaling and explosion impulses. Tests that need objects build their own
 * runtime and enter its scope before creating anything, so no state passes from one to the next.
 * Game time moves when a test steps the runtime, which lets the delay tests look at the moment
 * just before and just after a call is due.
 */
#include <gtest/gtest.h>

#include "game/core/MyUtils.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {
struct Host : Behaviour {};
struct Extra : Component {};
}  // namespace

TEST(MyUtils, InsideLayerMask) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("g");
    struct Case {
        int layer;
        uint32_t mask;
        bool inside;
    };
    // Layer n is inside when bit n of the mask is set: mask 1 holds layer 0 but not 5, and layer
    // 31 needs the top bit, hence the unsigned literals.
    for (Case c : {Case{0, 1, true}, Case{5, 1, false}, Case{5, 1u << 5, true}, Case{31, 0x80000000u, true}}) {
        g.SetLayer(c.layer);
        EXPECT_EQ(MyUtils::InsideLayerMask(g, LayerMask{c.mask}), c.inside) << c.layer << " " << c.mask;
    }
}

TEST(MyUtils, ComponentLookup) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("g").AddComponent<Host>();
    Extra* found = nullptr;
    EXPECT_FALSE(MyUtils::TryGetComponent(host, found));
    EXPECT_EQ(found, nullptr);
    // The lookup above left nothing behind, so this call has to add the component; the next one
    // must return that same object.
    Extra& added = MyUtils::GetRequiredComponent<Extra>(host);
    EXPECT_EQ(&MyUtils::GetRequiredComponent<Extra>(host), &added) << "added once";
    EXPECT_TRUE(MyUtils::TryGetComponent(host, found));
    EXPECT_EQ(found, &added);
}

TEST(MyUtils, DelayedRunsAtOnceOrAfterGameTimeAndStopsWithItsTarget) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("g");
    auto& host = g.AddComponent<Host>();
    int runs = 0;
    EXPECT_FALSE(MyUtils::Delayed(host, [&] { ++runs; }, 0));
    EXPECT_EQ(runs, 1) << "delay 0 runs before returning";
    EXPECT_FALSE(MyUtils::Delayed(host, nullptr, 1));

    EXPECT_TRUE(MyUtils::Delayed(host, [&] { ++runs; }, 0.5f));
    // 0.4 s is short of the 0.5 s delay; the next step brings the total to 0.6 s.
    rt.StepSeconds(0.4f);
    EXPECT_EQ(runs, 1);
    rt.StepSeconds(0.2f);
    EXPECT_EQ(runs, 2);

    MyUtils::Delayed(host, [&] { ++runs; }, 0.1f);
    g.SetActive(false);
    rt.StepSeconds(0.5f);
    EXPECT_EQ(runs, 2) << "deactivating the target stops the routine without running the action";
}

TEST(MyUtils, DelayedFramesCountsFrames) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("g").AddComponent<Host>();
    std::vector<int> ranAt;
    auto note = [&] { ranAt.push_back(rt->Time().frameCount); };
    MyUtils::DelayedFrames(host, note, 0);
    MyUtils::DelayedFrames(host, note, 1);
    MyUtils::DelayedFrames(host, note, 3);
    // Five frames go past the longest delay, so a callback that repeated would show up as an extra
    // entry.
    rt.Step(5);
    EXPECT_EQ(ranAt, (std::vector<int>{0, 1, 3}));
}

TEST(MyUtils, AngleVectorsLieInTheHorizontalPlane) {
    Vec3 v = MyUtils::GetVectorFromAngleDeg(90);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_EQ(v.y, 0);
    EXPECT_NEAR(v.z, 1, 1e-6);
    Vec3 w = MyUtils::GetVectorFromAngleRad(PI);
    EXPECT_NEAR(w.x, -1, 1e-6);
}

TEST(ColorExtensions, MultiplyScalesColourAndMakesItOpaque) {
    Color c = ColorExtensions::Multiply({0.5f, 0.5f, 0.5f, 0.2f}, 2);
    EXPECT_EQ(c, Color(1, 1, 1, 1));
    EXPECT_EQ(ColorExtensions::Multiply({0.2f, 0.4f, 0.6f, 0.0f}, 0.5f), Color(0.1f, 0.2f, 0.3f, 1));
}

TEST(MyUtils, ExplosionForceFadesToNothingAtOneUnitWhateverTheRadius) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("body");
    auto& body = g.AddComponent<Rigidbody2D>();
    // Without gravity and with mass 1, the velocity read back equals the impulse.
    body.SetGravityScale(0);
    body.SetMass(1);
    struct Case {
        Vec2 at;
        float radius;
        Vec2 velocity;
    };
    // The impulse is 10 * (1 - distance), pointing away from the centre: 0.25 gives 7.5, 0.5 gives
    // 5 even though the radius is 0.1, and 1.5 gives 0, not a pull of -5, even with radius 100.
    for (Case c : {Case{{0.25f, 0}, 10, {7.5f, 0}}, Case{{0, -0.5f}, 0.1f, {0, -5}}, Case{{1.5f, 0}, 100, {0, 0}}}) {
        body.SetPosition(c.at);
        body.SetVelocity({0, 0});
        MyUtils::AddExplosionForce(body, 10, {0, 0}, c.radius, 0, ForceMode2D::Impulse);
        EXPECT_NEAR(body.GetVelocity().x, c.velocity.x, 1e-4) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(body.GetVelocity().y, c.velocity.y, 1e-4) << c.at.x << "," << c.at.y;
    }
}
