/*
 * Runs three small scene components against a hand-stepped test runtime: an endless rotation, a
 * particle effect that stops and then removes itself, and a switch that leaves one object active.
 * Each test builds its objects in code, advances the clock by fixed frames and reads the outcome
 * from transforms, emitters and active flags.
 */
#include <gtest/gtest.h>

#include "game/hud/SmallBehaviours.h"
#include "platform/tween/TweenRunner.h"
#include "tests/support/Harness.h"

using namespace Engine;

TEST(AnimRotateZ, TurnsBackwardsOnceEachRotationTimeForever) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("spinner");
    g.AddComponent<AnimRotateZ>().RotationTime = 4;
    rt.Step(1, 0.0f);
    rt.Step(50, 0.02f);  // one second
    // A turn takes 4 s, so 1 s gives -90 degrees. DeltaAngle makes 270 and -90 count as the same
    // angle.
    EXPECT_NEAR(Mathf::DeltaAngle(0, g.GetTransform().GetEulerAngles().z), -90, 0.5);
    rt.Step(200, 0.02f);  // four more
    EXPECT_NEAR(Mathf::DeltaAngle(0, g.GetTransform().GetEulerAngles().z), -90, 0.5) << "the loop restarts";
    rt->Destroy(g);
    rt.Step(2);  // the tween dies with its object
}

TEST(StopParticleSystem, StopsAfterItsDurationAndGoesAfterTheLongestSystem) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Ref<GameObject> effect;
    ParticleSystem* a;
    ParticleSystem* b;
    {
        Runtime::CreationBatch batch(*rt);
        GameObject& g = rt->CreateGameObject("effect");
        effect.Reset(&g);
        a = &g.AddComponent<ParticleSystem>();
        a->main.duration = 1.5f;
        GameObject& child = rt->CreateGameObject("sparks", &g.GetTransform());
        b = &child.AddComponent<ParticleSystem>();
        b->main.duration = 3;
        g.AddComponent<StopParticleSystem>();
    }
    a->Play();
    b->Play();
    // Emission has to end between 1.9 s and 2.1 s. The object has to go between 4.8 s and 5.1 s,
    // which is the child's 3 s after that stop; the root's 1.5 s would end it near 3.5 s.
    rt.StepSeconds(1.9f, 0.02f);
    EXPECT_TRUE(b->IsEmitting());
    rt.StepSeconds(0.2f, 0.02f);
    EXPECT_FALSE(b->IsEmitting());
    EXPECT_FALSE(a->IsEmitting());
    rt.StepSeconds(2.7f, 0.02f);
    EXPECT_TRUE(effect) << "still fading at 4.8 s";
    rt.StepSeconds(0.3f, 0.02f);
    EXPECT_FALSE(effect) << "gone 5 s after it became active";
}

TEST(ObjectEnable, ShowsOnlyTheTargetAndSkipsEmptyEntries) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& a = rt->CreateGameObject("a");
    GameObject& b = rt->CreateGameObject("b");
    GameObject& outsider = rt->CreateGameObject("outsider");
    auto& sw = rt->CreateGameObject("switch").AddComponent<ObjectEnable>();
    sw.objects = {Ref<GameObject>(&a), Ref<GameObject>(), Ref<GameObject>(&b)};
    sw.EnableObject(&b);
    EXPECT_FALSE(a.IsActiveSelf());
    EXPECT_TRUE(b.IsActiveSelf());
    // A target outside the list is still activated, while every listed object goes inactive.
    sw.EnableObject(&outsider);
    EXPECT_FALSE(a.IsActiveSelf());
    EXPECT_FALSE(b.IsActiveSelf());
    EXPECT_TRUE(outsider.IsActiveSelf());
}
