#include <gtest/gtest.h>

#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/render/ParticleSystem.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

constexpr float FRAME = 0.02f;

struct ParticleFixture : ::testing::Test {
    Testing::TestRuntime rt;

    // Gives the system a single burst at time 0. The caller may still change other settings on the
    // returned reference before stepping.
    ParticleSystem& Make(bool playOnAwake, float duration, bool loop, int burst, float lifetime) {
        GameObject& go = rt->CreateGameObject("fx");
        auto& ps = go.AddComponent<ParticleSystem>();
        ps.main.playOnAwake = playOnAwake;
        ps.main.duration = duration;
        ps.main.loop = loop;
        ps.main.startLifetime = lifetime;
        ps.emission.bursts = {ParticleBurst{0, burst, 1, 0.01f}};
        return ps;
    }
};

}  // namespace

TEST_F(ParticleFixture, BurstLivesForItsLifetime) {
    auto& ps = Make(false, 1, false, 12, 0.5f);
    ps.Play();
    rt.Step(1, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 12);
    rt.Step(23, FRAME);  // 0.48 s
    EXPECT_EQ(ps.ParticleCount(), 12);
    rt.Step(2, FRAME);   // 0.52 s: all gone
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_TRUE(ps.IsPlaying()) << "the one-second cycle is not over yet";
    rt.Step(30, FRAME);
    EXPECT_FALSE(ps.IsEmitting());
    EXPECT_FALSE(ps.IsPlaying());
    EXPECT_TRUE(ps.IsStopped());
}

TEST_F(ParticleFixture, StopEndsEmissionWhileEmittedParticlesLiveOn) {
    auto& ps = Make(true, 2, true, 5, 1.0f);
    ps.emission.rateOverTime = 50;
    rt.Step(10, FRAME);  // 0.2 s: the burst plus about 10 from the rate
    int before = ps.ParticleCount();
    // 50 per second is one particle per 0.02 s frame, so about 5 + 10 = 15 are expected; 14 leaves
    // room for float rounding.
    EXPECT_GE(before, 14);
    ps.Stop();
    EXPECT_FALSE(ps.IsPlaying());
    EXPECT_FALSE(ps.IsEmitting());
    rt.Step(10, FRAME);
    EXPECT_EQ(ps.ParticleCount(), before) << "no new particles, none dead yet";
    EXPECT_TRUE(ps.IsAlive());
    rt.Step(45, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FALSE(ps.IsAlive());

    ps.Play();
    rt.Step(1, FRAME);
    // The five burst particles plus one from the rate, which is still 50.
    EXPECT_EQ(ps.ParticleCount(), 6) << "playing again restarts the cycle with its burst";
    ps.Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps.ParticleCount(), 0);
}

TEST_F(ParticleFixture, LoopingRepeatsBurstsEveryCycleAndCapsAtMaxParticles) {
    auto& ps = Make(true, 0.5f, true, 10, 10.0f);
    ps.main.maxParticles = 25;
    rt.Step(1, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 10);
    rt.Step(25, FRAME);  // past 0.5 s: second cycle
    EXPECT_EQ(ps.ParticleCount(), 20);
    // At 1.02 s the third burst would make 30, but maxParticles holds the count at 25. The 10 s
    // lifetime keeps earlier particles from dying and hiding the cap.
    rt.Step(25, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 25);
    EXPECT_TRUE(ps.IsPlaying());
}

TEST_F(ParticleFixture, ParticlesMoveAtStartSpeedFromWhereTheObjectIsWhenFirstSimulated) {
    auto& ps = Make(true, 1, false, 8, 1.0f);
    ps.main.startSpeed = 2;
    ps.main.startColor = Color(1, 0, 0, 1);
    ps.GetTransform().SetPosition({3, 4, 0});  // placed after creation, before the first frame
    rt.Step(1, FRAME);
    rt.Step(10, 0.05f);  // 0.5 s of flight
    ASSERT_EQ(ps.ParticleCount(), 8);
    for (const auto& p : ps.Particles()) {
        // Speed 2 for 0.5 s gives a distance of 1. The frame that emits the particles does not
        // move them, or the distance would be 1.04.
        EXPECT_NEAR((p.position - Vec3{3, 4, 0}).Length(), 1.0f, 1e-3);
        EXPECT_EQ(p.color, Color(1, 0, 0, 1));
    }
}

TEST_F(ParticleFixture, RunsInGameTimeAndLeavesTheGameRandomSequenceAlone) {
    Testing::TestRuntime plain;
    // Taken from an untouched runtime, as both start with the same random sequence. If particles
    // drew from the runtime's generator, the comparison at the end would fail.
    float expected = plain->Rand().Value();
    auto& ps = Make(true, 1, false, 20, 0.5f);
    rt->Time().timeScale = 0;
    rt.Step(50, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 0) << "no game time passed, nothing simulated";
    rt->Time().timeScale = 1;
    rt.Step(1, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 20);
    rt.Step(25, FRAME);
    EXPECT_EQ(ps.ParticleCount(), 0);
    EXPECT_FLOAT_EQ(rt->Rand().Value(), expected);
}

// A wall of edges across the particles' way, on layer 12; the particles fly along +x at 4 u/s.
TEST_F(ParticleFixture, ParticlesBounceOffTheLayersTheyCollideWithAndFlyThroughOthers) {
    constexpr int WALL_LAYER = 12;
    GameObject& wall = rt->CreateGameObject("wall");
    wall.SetLayer(WALL_LAYER);
    wall.AddComponent<EdgeCollider2D>().SetPoints({{1, -5}, {1, 5}});
    for (bool collides : {true, false}) {
        SCOPED_TRACE(collides ? "colliding with the wall's layer" : "colliding with none");
        auto& ps = Make(true, 1, false, 10, 2.0f);
        ps.main.startSpeed = 4;
        ps.shape.arc = 20;
        ps.collision.collidesWith = {collides ? 1u << WALL_LAYER : 0u};
        rt.Step(25, FRAME);  // 0.5 s: 2 units of flight, through the wall at x = 1
        ASSERT_EQ(ps.ParticleCount(), 10);
        for (const auto& p : ps.Particles()) {
            if (collides) {
                EXPECT_LT(p.position.x, 1.0f) << "stopped in front of the wall";
                EXPECT_LT(p.velocity.x, 0.0f) << "and bounced back";
            } else {
                EXPECT_GT(p.position.x, 1.5f) << "flew through";
            }
        }
        rt->Destroy(ps.GetGameObject());
        rt.Step(1, FRAME);
    }
}
