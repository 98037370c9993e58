/*
 * Checks tweens by stepping a test runtime through frames of fixed length and comparing the
 * animated values with ones worked out by hand. Getter and setter lambdas tie the tweens to plain
 * variables, while callbacks count starts, loop steps, completions and kills. The easing curves
 * are tested on their own first, then single tweens and their handles, then sequences that place
 * tweens on a shared timeline, and last the helpers that move, rotate, scale and punch transforms.
 * Most expectations depend on the number of frames stepped before them, so inserting or removing a
 * step shifts the later numbers in that test.
 */
#include <gtest/gtest.h>

#include "platform/runtime/GameObject.h"
#include "platform/tween/Tweens.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/TweenRunner.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// Ten frames make one second, so a frame count reads as tenths of a second throughout.
constexpr float FRAME = 0.1f;
constexpr float EPS = 1e-4f;

// The members' order matters: the scope is built from the runtime, so it comes after it and is
// destroyed before it. The counters add up over every tween made by Value() in a test unless the
// test resets them.
struct TweenTest : ::testing::Test {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    float value = 0;
    int completed = 0, killed = 0, steps = 0, started = 0;

    // A float tween of `value`, counting its callbacks.
    Tween Value(float end, float duration) {
        // The lambdas hold the fixture's address and write to the one shared `value`, so two such
        // tweens running at once would overwrite each other.
        return Tweens::To([this] { return value; }, [this](float v) { value = v; }, end, duration)
            .OnComplete([this] { ++completed; })
            .OnKill([this] { ++killed; })
            .OnStepComplete([this] { ++steps; })
            .OnStart([this] { ++started; });
    }
    void Frames(int n, float delta = FRAME) { rt.Step(n, delta); }
};

// Folds the angle into a signed range, so a clockwise turn reads as negative: 270 becomes -90,
// while 180 stays 180.
float ZAngle(const Transform& t) {
    float z = t.GetLocalEulerAngles().z;
    return z > 180 ? z - 360 : z;
}

}  // namespace

TEST(Ease, CurvesAtKnownPoints) {
    struct Case {
        Ease ease;
        float t, expected;
    };
    // The values follow from the usual formulas. OutQuad at 0.25 is 1 - 0.75 * 0.75 = 0.4375, and
    // OutExpo at 0.5 is 1 - 2^-5 = 0.96875. The Back curves leave the 0 to 1 range by design.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},     {Ease::InQuad, 0.5f, 0.25f},      {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutQuad, 0.25f, 0.4375f},  {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},    {Ease::OutCubic, 0.5f, 0.875f},   {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InSine, 0.5f, 0.29289f},   {Ease::OutSine, 0.5f, 0.70711f},  {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::InOutQuart, 0.5f, 0.5f},   {Ease::OutExpo, 0.5f, 0.96875f},  {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBack, 0.5f, -0.0876975f}, {Ease::OutBack, 0.5f, 1.0876975f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-4f) << int(c.ease) << " at " << c.t;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Walks the enum by number, so it covers just the curves declared from Linear to InOutBounce,
    // and relies on those numbers having no gaps.
    for (int e = int(Ease::Linear); e <= int(Ease::InOutBounce); ++e) {
        EXPECT_NEAR(Evaluate(Ease(e), 0), 0, 1e-6f) << e;
        EXPECT_NEAR(Evaluate(Ease(e), 1), 1, 1e-6f) << e;
    }
    // Elastic overshoots past the end early on.
    EXPECT_GT(Evaluate(Ease::OutElastic, 0.1f), 1.0f);
}

TEST_F(TweenTest, AFloatTweenTakesItsDurationWithTheDefaultOutQuadEase) {
    Tween t = Value(10, 1);
    Frames(5);
    // 1 - 0.5 * 0.5 = 0.75 of the way to 10.
    EXPECT_NEAR(value, 7.5f, EPS);  // OutQuad at half time
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_NEAR(t.ElapsedPercentage(), 0.5f, EPS);
    Frames(5);
    EXPECT_NEAR(value, 10, EPS);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(killed, 1);  // auto-killed after completing
    EXPECT_FALSE(t.IsActive());
    // Runs on past the end to show that completion is reported once.
    Frames(3);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, TheStartValueIsReadWhenTheTweenStartsAndRelativeEndsAddToIt) {
    value = 2;
    // A relative end is added to the start value when that is read: 4 + 3 = 7, with 5.5 at half
    // time. Reading the start at creation would end at 5 instead.
    Value(3, 1).SetRelative().SetEase(Ease::Linear);
    value = 4;  // changed before the first pass: this is the start
    Frames(5);
    EXPECT_NEAR(value, 5.5f, EPS);
    Frames(5);
    EXPECT_NEAR(value, 7, EPS);
}

TEST_F(TweenTest, LoopsRestartYoyoIncrementalAndEndless) {
    struct Case {
        const char* name;
        int loops;
        LoopType type;
        int frames;
        float expected;
        bool expectComplete;
        int expectSteps;
    };
    // One loop takes ten frames and runs from 0 to 10. Fifteen frames are one and a half loops:
    // Restart is at 5 again, Yoyo is at 5 on its way down, and Incremental adds the second loop to
    // the first and is at 15. The last loop counts as a step too, so three loops give three steps.
    // The endless case has done ten loops and 0.3 of the next after 103 frames.
    const Case cases[] = {
        {"restart, in loop 2", 3, LoopType::Restart, 15, 5, false, 1},
        {"restart, done", 3, LoopType::Restart, 30, 10, true, 3},
        {"yoyo, going back", 2, LoopType::Yoyo, 15, 5, false, 1},
        {"yoyo, back at the start", 2, LoopType::Yoyo, 20, 0, true, 2},
        {"yoyo 3 ends at the end", 3, LoopType::Yoyo, 30, 10, true, 3},
        {"incremental", 2, LoopType::Incremental, 15, 15, false, 1},
        {"incremental, done", 2, LoopType::Incremental, 20, 20, true, 2},
        {"endless", -1, LoopType::Restart, 103, 3, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture, so the value and the counters that are checked start afresh
        // each time.
        value = 0;
        completed = steps = 0;
        Tween t = Value(10, 1).SetEase(Ease::Linear).SetLoops(c.loops, c.type);
        Frames(c.frames);
        // The tolerance is wider than EPS because rounding of the frame time adds up over as many
        // as 103 frames.
        EXPECT_NEAR(value, c.expected, 1e-3f);
        EXPECT_EQ(completed, c.expectComplete ? 1 : 0);
        EXPECT_EQ(steps, c.expectSteps);
        // An unfinished or endless tween would go on writing `value` during the next case.
        t.Kill();
    }
}

TEST_F(TweenTest, ADelayHoldsTheStartAndOnStart) {
    Value(10, 1).SetEase(Ease::Linear).SetDelay(0.5f);
    // 0.4 s is still inside the delay, so neither the value nor OnStart may have moved.
    Frames(4);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(started, 0);
    Frames(2);  // 0.6 s: 0.1 s into the tween
    EXPECT_EQ(started, 1);
    EXPECT_NEAR(value, 1, EPS);
}

TEST_F(TweenTest, KillWithOrWithoutCompletingAndComplete) {
    Tween a = Value(10, 1).SetEase(Ease::Linear);
    Frames(3);
    // A plain kill leaves the value where it was and reports the kill but no completion.
    a.Kill();
    EXPECT_NEAR(value, 3, EPS);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(killed, 1);
    Frames(3);
    EXPECT_NEAR(value, 3, EPS);

    Tween b = Value(20, 1);
    Frames(1);
    // Passing true jumps to the end value first, so both the completion and the kill are counted.
    b.Kill(true);
    EXPECT_EQ(value, 20);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(killed, 2);

    Tween c = Value(5, 1);
    c.Complete();  // before it ever advanced
    EXPECT_EQ(value, 5);
    EXPECT_EQ(completed, 2);
    EXPECT_FALSE(c.IsActive());

    Tween endless = Value(1, 1).SetLoops(-1);
    Frames(2);
    endless.Complete();  // an endless tween has no end
    EXPECT_TRUE(endless.IsActive());
    EXPECT_EQ(completed, 2);
}

TEST_F(TweenTest, IdsFindTweensByNumberTextOrObject) {
    GameObject& owner = rt->CreateGameObject("Owner");
    float a = 0, b = 0, c = 0;
    Tweens::To([&] { return a; }, [&](float v) { a = v; }, 1, 1).SetId(7);
    Tweens::To([&] { return b; }, [&](float v) { b = v; }, 1, 1).SetId("fade");
    Tweens::To([&] { return c; }, [&](float v) { c = v; }, 1, 1).SetId(&owner);
    EXPECT_TRUE(Tweens::IsTweening(7));
    EXPECT_FALSE(Tweens::IsTweening(8));
    EXPECT_EQ(Tweens::Kill("fade"), 1);
    // The first call removed the only match, so the count of killed tweens is now zero.
    EXPECT_EQ(Tweens::Kill("fade"), 0);
    // The id was set from a pointer and is looked up by reference; both name the same object.
    // Passing true completes the tween, which is why c reaches 1.
    EXPECT_EQ(Tweens::Kill(owner, true), 1);
    EXPECT_EQ(c, 1);
    Frames(2);
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(Tweens::TotalActiveTweens(), 1);
}

TEST_F(TweenTest, AnObjectIdStopsMatchingOnceTheObjectIsDestroyed) {
    GameObject& owner = rt->CreateGameObject("Owner");
    TweenId id(owner);
    EXPECT_TRUE(id == TweenId(owner));
    Ref<GameObject> alive(&owner);
    rt->Destroy(owner);
    // Destruction does not have to happen at once, so this steps until the reference goes null,
    // for at most 60 frames.
    for (int i = 0; i < 60 && alive; ++i) Frames(1);
    ASSERT_FALSE(alive) << "the object was never destroyed";
    EXPECT_FALSE(id.IsAlive());
    // The id of a destroyed object equals nothing, not even itself, so a lookup by it cannot
    // match.
    EXPECT_FALSE(id == id);
}

TEST_F(TweenTest, ATweenOfADestroyedTargetIsDroppedWithoutTouchingIt) {
    GameObject& target = rt->CreateGameObject("Target");
    Ref<GameObject> alive(&target);
    int writesAfterDeath = 0;
    Tweens::To([&] { return value; },
                [&](float v) {
                    // The setter touches only test variables, so a late call is counted here
                    // without reaching the destroyed object.
                    if (!alive) ++writesAfterDeath;
                    value = v;
                },
                10, 1)
        .SetTarget(&target)
        .OnComplete([this] { ++completed; })
        .OnKill([this] { ++killed; });
    // No target is set by hand here, yet this tween must be dropped along with the other one.
    Tween move = Move(target.GetTransform(), {5, 0, 0}, 1);
    Frames(2);
    rt->Destroy(target);
    // Twenty frames outlast the one-second tweens, so one that had not been dropped would have
    // completed and been counted.
    Frames(20);
    EXPECT_FALSE(alive);
    EXPECT_EQ(writesAfterDeath, 0);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(killed, 0);  // silently: its callbacks might reach the dead object too
    EXPECT_FALSE(move.IsActive());
    EXPECT_EQ(Tweens::TotalActiveTweens(), 0);
}

TEST_F(TweenTest, ScaledTimeStopsWithTheTimeScaleUnscaledDoesNot) {
    float scaled = 0, unscaled = 0;
    Tweens::To([&] { return scaled; }, [&](float v) { scaled = v; }, 1, 1).SetEase(Ease::Linear);
    // SetUpdate(true) puts this tween on unscaled time.
    Tweens::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1, 1).SetEase(Ease::Linear).SetUpdate(true);
    rt->Time().timeScale = 0;
    Frames(5);
    EXPECT_EQ(scaled, 0);
    EXPECT_NEAR(unscaled, 0.5f, EPS);
    rt->Time().timeScale = 2;
    Frames(1);
    // One 0.1 s frame at double speed advances the scaled tween by 0.2.
    EXPECT_NEAR(scaled, 0.2f, EPS);
}

TEST_F(TweenTest, ATweenMadeInATweenCallbackStartsInTheNextFrame) {
    float second = 0;
    Tween later;
    // The first tween lasts a single frame, so its callback creates the second one while the
    // tweens are being advanced. The new tween must not move in that same pass.
    Value(1, 0.1f).OnComplete([&] {
        later = Tweens::To([&] { return second; }, [&](float v) { second = v; }, 1, 1).SetEase(Ease::Linear);
    });
    Frames(1);
    ASSERT_TRUE(later.IsActive());
    EXPECT_EQ(second, 0);
    Frames(1);
    EXPECT_NEAR(second, 0.1f, EPS);
}

TEST_F(TweenTest, AStaleHandleControlsNothing) {
    Tween first = Value(1, 1);
    first.Kill();
    // The frame lets the killed tween be released, so the next tween may take over its storage.
    // The old handle must still not reach the new tween.
    Frames(1);  // released
    float other = 0;
    Tween second = Tweens::To([&] { return other; }, [&](float v) { other = v; }, 1, 1);
    first.Kill(true);
    // Chained calls on a dead handle have to be harmless. If they got through, the second tween
    // would no longer be playing.
    first.SetLoops(-1).Pause();
    EXPECT_FALSE(first.IsActive());
    EXPECT_TRUE(second.IsActive());
    EXPECT_TRUE(second.IsPlaying());
    EXPECT_FALSE(first == second);
}

TEST_F(TweenTest, PauseRestartRewindAndGoto) {
    // Without this the tween would be killed on completing, and Restart, Goto and Rewind would
    // have nothing to act on.
    Tween t = Value(10, 1).SetEase(Ease::Linear).SetAutoKill(false);
    Frames(3);
    t.Pause();
    Frames(3);
    EXPECT_NEAR(value, 3, EPS);
    t.Play();
    Frames(7);
    EXPECT_NEAR(value, 10, EPS);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_TRUE(t.IsActive());  // kept: auto-kill is off
    t.Restart();
    // Restart puts the start value back at once, before the next frame.
    EXPECT_EQ(value, 0);
    Frames(2);
    EXPECT_NEAR(value, 2, EPS);
    // The position is in seconds, so 0.75 of a one-second tween gives 7.5. Goto leaves the tween
    // paused.
    t.Goto(0.75f);
    EXPECT_NEAR(value, 7.5f, EPS);
    EXPECT_FALSE(t.IsPlaying());
    t.Rewind();
    EXPECT_EQ(value, 0);
    // Only the natural end counted: restarting, jumping and rewinding added no completion.
    EXPECT_EQ(completed, 1);
}

// ---------------------------------------------------------------- sequences

TEST_F(TweenTest, ASequencePlacesAppendJoinInsertIntervalsAndCallbacks) {
    float x = 0, y = 0, z = 0;
    std::vector<std::string> events;
    // The returned tween keeps a reference to the variable passed in, which therefore has to
    // outlive it.
    auto tweenOf = [](float& v, float end, float duration) {
        return Tweens::To([&v] { return v; }, [&v](float n) { v = n; }, end, duration).SetEase(Ease::Linear);
    };
    Sequence s = Tweens::Sequence();
    s.Append(tweenOf(x, 1, 1))          // 0 .. 1
        .Append(tweenOf(x, 3, 1))       // 1 .. 2, from where the first left x
        .Join(tweenOf(y, 1, 0.5f))      // 1 .. 1.5
        .Insert(0.25f, tweenOf(z, 1, 0.5f))  // 0.25 .. 0.75
        .AppendInterval(0.5f)           // 2 .. 2.5
        .AppendCallback([&] { events.push_back("callback"); })
        .OnComplete([&] { events.push_back("complete"); });
    // 1 + 1 + 0.5: the joined and inserted tweens lie within the appended ones and do not lengthen
    // the sequence.
    EXPECT_NEAR(s.Duration(), 2.5f, EPS);
    Frames(5);
    EXPECT_NEAR(x, 0.5f, EPS);
    EXPECT_NEAR(z, 0.5f, EPS);
    EXPECT_EQ(y, 0);
    Frames(10);  // 1.5 s
    // Half way through the second tween, which runs from 1 to 3.
    EXPECT_NEAR(x, 2, EPS);
    EXPECT_NEAR(y, 1, EPS);
    Frames(9);  // 2.4 s
    EXPECT_NEAR(x, 3, EPS);
    EXPECT_TRUE(events.empty());
    Frames(1);
    // A callback placed at the very end still runs before the sequence reports its completion.
    EXPECT_EQ(events, (std::vector<std::string>{"callback", "complete"}));
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, TheDetachAnimationShapeIntervalThenFadeWithJoinedColour) {
    // An interval, then a fade with a colour change joined to it; tagged, killing its kind on completion.
    GameObject& limb = rt->CreateGameObject("Limb");
    float amount = 1;
    Color colour = Color::White();
    float completedAt = -1;
    Sequence s = Tweens::Sequence();
    s.AppendInterval(0.5f)
        .Append(Tweens::To([&] { return amount; }, [&](float v) { amount = v; }, 0, 4).SetEase(Ease::Linear))
        .Join(Tweens::To([&] { return colour; }, [&](Color c) { colour = c; }, Color{0.5f, 0.5f, 0.5f, 1}, 0.5f)
                  .SetEase(Ease::Linear))
        .SetId(&limb)
        .OnComplete([&] {
            completedAt = rt->Time().time;
            // Kills by the id that the sequence itself carries, from inside its own completion
            // callback.
            Tweens::Kill(&limb);
        });
    Frames(5);
    // 0.5 s is exactly the end of the interval, so nothing has changed yet.
    EXPECT_NEAR(colour.r, 1, 1e-5f);
    EXPECT_NEAR(amount, 1, 1e-5f);
    Frames(3);  // 0.8 s
    // 0.3 s into both tweens: the colour has gone 0.3 / 0.5 of the way from 1 to 0.5, which is
    // 0.7, and the fade 0.3 / 4 of its way, which is 0.925.
    EXPECT_NEAR(colour.r, 0.7f, 1e-3f);
    EXPECT_NEAR(amount, 0.925f, 1e-3f);
    Frames(3);  // 1.1 s
    EXPECT_NEAR(colour.r, 0.5f, 1e-3f);
    Frames(34);  // 4.5 s
    EXPECT_NEAR(amount, 0, 1e-3f);
    EXPECT_NEAR(completedAt, 4.5f, 1e-3f);
    EXPECT_FALSE(Tweens::IsTweening(&limb));
}

TEST_F(TweenTest, JoinOnAnEmptySequenceRunsEverythingTogether) {
    float a = 0, b = 0;
    Sequence s = Tweens::Sequence();
    // With nothing appended before it, the first Join starts at time 0. The duration is then that
    // of the longest tween.
    s.Join(Tweens::To([&] { return a; }, [&](float v) { a = v; }, 1, 1).SetEase(Ease::Linear))
        .Join(Tweens::To([&] { return b; }, [&](float v) { b = v; }, 1, 2).SetEase(Ease::Linear));
    Frames(5);
    EXPECT_NEAR(a, 0.5f, EPS);
    EXPECT_NEAR(b, 0.25f, EPS);
    EXPECT_NEAR(s.Duration(), 2, EPS);
}

TEST_F(TweenTest, SequenceLoopsRestartFromTheStartOrPlayBackwards) {
    struct Case {
        const char* name;
        LoopType type;
        int frames;
        float expected;
        int expectedCallbacks;
    };
    // One loop lasts 2 s and takes x from 0 through 2 to 4. At 2.5 s Restart is 0.5 s into its
    // second loop, so x is 1 and the callback has run again. Yoyo is 0.5 s back from the end, so x
    // is 3. Coming all the way back does not run the callback a second time.
    const Case cases[] = {
        {"restart: second loop, first half", LoopType::Restart, 25, 1, 2},
        {"yoyo: second loop runs back", LoopType::Yoyo, 25, 3, 1},
        {"yoyo: back at the start", LoopType::Yoyo, 40, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 0;
        int callbacks = 0;
        Sequence s = Tweens::Sequence();
        s.AppendCallback([&] { ++callbacks; })
            .Append(Tweens::To([&] { return x; }, [&](float v) { x = v; }, 2, 1).SetEase(Ease::Linear))
            .Append(Tweens::To([&] { return x; }, [&](float v) { x = v; }, 4, 1).SetEase(Ease::Linear))
            .SetLoops(2, c.type);
        Frames(c.frames);
        EXPECT_NEAR(x, c.expected, 1e-3f);
        EXPECT_EQ(callbacks, c.expectedCallbacks);
        // The lambdas refer to variables of this loop pass, so the sequence must not outlive it.
        s.Kill();
    }
}

TEST_F(TweenTest, SequencesNestAndRefuseChangesOnceStarted) {
    float a = 0, b = 0;
    Sequence inner = Tweens::Sequence();
    inner.Append(Tweens::To([&] { return a; }, [&](float v) { a = v; }, 1, 1).SetEase(Ease::Linear));
    Sequence outer = Tweens::Sequence();
    outer.AppendInterval(1).Append(inner);
    // One tween is still running after 15 frames and the other has finished, which gives the two
    // different refusals below.
    Tween started = Tweens::To([&] { return b; }, [&](float v) { b = v; }, 1, 10);
    Tween finished = Tweens::To([&] { return b; }, [&](float v) { b = v; }, 1, 0.5f);
    Frames(15);
    EXPECT_NEAR(a, 0.5f, EPS);
    outer.Append(Tweens::To([&] { return b; }, [&](float v) { b = v; }, 5, 1));
    EXPECT_TRUE(rt.LogContains("cannot change once it has started"));
    // The refused tween was not added: still a 1 s interval plus the 1 s inner sequence.
    EXPECT_NEAR(outer.Duration(), 2, EPS);
    Sequence late = Tweens::Sequence();
    late.Append(started);
    EXPECT_TRUE(rt.LogContains("the tween has already started"));
    late.Append(finished);
    EXPECT_TRUE(rt.LogContains("no longer active"));
    // Both appends were refused, so the sequence is empty.
    EXPECT_EQ(late.Duration(), 0);
    inner.Kill();  // nested: controlled by its sequence
    Frames(5);
    EXPECT_NEAR(a, 1, EPS);
}

// ---------------------------------------------------------------- transforms

TEST_F(TweenTest, MovesInWorldOrLocalSpaceUnderAParent) {
    GameObject& parent = rt->CreateGameObject("Parent");
    parent.GetTransform().SetPosition({10, 0, 0});
    GameObject& a = rt->CreateGameObject("A", &parent.GetTransform());
    GameObject& b = rt->CreateGameObject("B", &parent.GetTransform());
    // The end is a world position: 12 under a parent at 10 is 2 in local space. LocalMove to 1
    // ends at world 11.
    Move(a.GetTransform(), {12, 0, 0}, 1).SetEase(Ease::Linear);
    LocalMove(b.GetTransform(), {1, 0, 0}, 1).SetEase(Ease::Linear);
    Scale(b.GetTransform(), 2, 1).SetEase(Ease::Linear);
    Frames(10);
    EXPECT_NEAR(a.GetTransform().GetPosition().x, 12, EPS);
    EXPECT_NEAR(a.GetTransform().GetLocalPosition().x, 2, EPS);
    EXPECT_NEAR(b.GetTransform().GetPosition().x, 11, EPS);
    EXPECT_NEAR(b.GetTransform().GetLocalScale().y, 2, EPS);
}

TEST_F(TweenTest, RotateModesTakeTheirWay) {
    struct Case {
        const char* name;
        RotateMode mode;
        Vec3 end;
        float halfway;  // z angle at half time, in (-180, 180]
        float atEnd;
    };
    // Angles start at 0. Fast treats 270 as -90 and turns backwards. FastBeyond360 goes through
    // all 450 degrees: 225 at half time reads as -135, and the end reads as 90. The add modes turn
    // by the given amount.
    const Case cases[] = {
        {"fast takes the short way", RotateMode::Fast, {0, 0, 270}, -45, -90},
        {"beyond 360 turns it all", RotateMode::FastBeyond360, {0, 0, 450}, -135, 90},
        {"local axis add", RotateMode::LocalAxisAdd, {0, 0, -90}, -45, -90},
        {"world axis add", RotateMode::WorldAxisAdd, {0, 0, 120}, 60, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so each turn starts unrotated.
        GameObject& g = rt->CreateGameObject(c.name);
        Rotate(g.GetTransform(), c.end, 1, c.mode).SetEase(Ease::Linear);
        Frames(5);
        EXPECT_NEAR(ZAngle(g.GetTransform()), c.halfway, 0.01f);
        Frames(5);
        EXPECT_NEAR(ZAngle(g.GetTransform()), c.atEnd, 0.01f);
    }
}

TEST_F(TweenTest, AnEndlessLocalAxisTurnKeepsTurning) {
    GameObject& hazard = rt->CreateGameObject("Hazard");
    hazard.GetTransform().SetLocalEulerAngles({0, 0, 30});
    // -360 degrees in 4 s is 90 degrees a second clockwise. After 1 s, 30 - 90 = -60. Restarting
    // after a full turn shows no jump, because the start and end orientations are the same.
    LocalRotate(hazard.GetTransform(), {0, 0, -360}, 4, RotateMode::LocalAxisAdd)
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::Restart);
    Frames(10);  // a quarter turn clockwise
    EXPECT_NEAR(ZAngle(hazard.GetTransform()), -60, 0.01f);
    Frames(40);  // 5 s: once round and a quarter more
    EXPECT_NEAR(ZAngle(hazard.GetTransform()), -60, 0.05f);
}

TEST_F(TweenTest, APunchJoltsAndSpringsBackToTheStart) {
    GameObject& text = rt->CreateGameObject("Text");
    PunchScale(text.GetTransform(), {1.5f, 1.5f, 1.5f}, 0.3f, 10, 1);
    // Three keys: +1.5 at 0.05 s, -1.0 at 0.15 s, back to the start at 0.3 s.
    rt.Step(1, 0.05f);
    EXPECT_NEAR(text.GetTransform().GetLocalScale().x, 2.5f, 1e-3f);
    rt.Step(2, 0.05f);
    EXPECT_NEAR(text.GetTransform().GetLocalScale().x, 0.0f, 1e-3f);
    rt.Step(3, 0.05f);
    EXPECT_NEAR(text.GetTransform().GetLocalScale().x, 1.0f, 1e-4f);
    EXPECT_EQ(Tweens::TotalActiveTweens(), 0);
}

TEST_F(TweenTest, CompletingATransformsTweensFinishesThemBeforeANewPulse) {
    GameObject& ball = rt->CreateGameObject("Ball");
    Transform& t = ball.GetTransform();
    // The end is relative to the scale of 1, so the peak is 2.05. Half way up, InOutQuad is at 0.5
    // and the scale at about 1.52.
    Scale(t, Vec3{1.05f, 1.05f, 1.05f}, 0.2f).SetRelative().SetEase(Ease::InOutQuad).SetLoops(2, LoopType::Yoyo);
    rt.Step(1, 0.1f);
    EXPECT_GT(t.GetLocalScale().x, 1.2f);
    // Completing covers both yoyo loops, so the scale returns to 1 instead of stopping at the
    // peak.
    EXPECT_EQ(CompleteTweens(t), 1);
    EXPECT_NEAR(t.GetLocalScale().x, 1, EPS);  // the yoyo's end is its start
    EXPECT_EQ(Tweens::TotalActiveTweens(), 0);
    Move(t, {1, 0, 0}, 1);
    EXPECT_EQ(KillTweens(t), 1);
}
