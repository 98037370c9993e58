/*
 * Covers coroutines started on a component: when they first run, what their waits measure and what
 * ends them. Each test starts a routine on a host, steps the runtime by hand and looks at
 * variables the routine writes through references. The count of running routines shows whether a
 * finished or stopped routine has been dropped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {

struct Host : Behaviour {};

// The coroutine keeps references, not copies, so the vector and the runtime must outlive it.
Routine CountFrames(std::vector<int>& frames, Runtime& rt, int times) {
    for (int i = 0; i < times; ++i) {
        frames.push_back(rt.Time().frameCount);
        co_await NextFrame{};
    }
}

Routine AfterSeconds(float seconds, bool& done) {
    co_await WaitForSeconds{seconds};
    done = true;
}

}  // namespace

TEST(Routine, FirstStepRunsAtOnceThenOncePerFrame) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("h").AddComponent<Host>();
    std::vector<int> frames;
    // Runs up to the first co_await before returning, which records frame 0.
    host.StartRoutine(CountFrames(frames, *rt, 3));
    EXPECT_EQ(frames, (std::vector<int>{0}));
    // Steps one and two record frames 1 and 2, step three resumes the routine to leave its loop,
    // and step four finds nothing to run.
    rt.Step(4);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rt->RunningRoutineCount(), 0u);
}

TEST(Routine, WaitForSecondsUsesScaledGameTime) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("h").AddComponent<Host>();
    bool done = false;
    rt->Time().timeScale = 0.5f;
    host.StartRoutine(AfterSeconds(1.0f, done));
    rt.StepSeconds(1.5f, 0.1f);
    EXPECT_FALSE(done) << "1.5 real seconds at half speed is 0.75 game seconds";
    // Adds 0.6 x 0.5 = 0.3 game seconds to the 0.75, and 1.05 passes the wait of 1.
    rt.StepSeconds(0.6f, 0.1f);
    EXPECT_TRUE(done);
}

TEST(Routine, ZeroSecondWaitStillYieldsAFrame) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("h").AddComponent<Host>();
    bool done = false;
    host.StartRoutine(AfterSeconds(0.0f, done));
    EXPECT_FALSE(done);
    rt.Step();
    EXPECT_TRUE(done);
}

TEST(Routine, StopsWithoutRunningFurtherWhenItsOwnerGoesAway) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*end)(Runtime&, GameObject&, Host&);
    };
    const Case cases[] = {
        {"object destroyed", [](Runtime& rt, GameObject& g, Host&) { rt.Destroy(g); }},
        {"object deactivated", [](Runtime&, GameObject& g, Host&) { g.SetActive(false); }},
        {"component destroyed", [](Runtime& rt, GameObject&, Host& h) { rt.Destroy(h); }},
        {"stopped by handle", [](Runtime&, GameObject&, Host& h) { h.StopAllRoutines(); }},
    };
    for (const Case& c : cases) {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        GameObject& g = rt->CreateGameObject("h");
        auto& host = g.AddComponent<Host>();
        bool done = false;
        host.StartRoutine(AfterSeconds(0.1f, done));
        // Ends the routine while its 0.1 s wait is pending. The 0.5 s that follow would be ample
        // for it to finish if it were still alive.
        c.end(*rt, g, host);
        rt.StepSeconds(0.5f);
        EXPECT_FALSE(done) << c.what;
        EXPECT_EQ(rt->RunningRoutineCount(), 0u) << c.what;
    }
}

TEST(Routine, DisablingTheComponentDoesNotStopIt) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("h").AddComponent<Host>();
    bool done = false;
    host.StartRoutine(AfterSeconds(0.1f, done));
    // Unlike deactivating the object, this leaves the routine running to its end.
    host.SetEnabled(false);
    rt.StepSeconds(0.2f);
    EXPECT_TRUE(done);
}

TEST(Routine, CannotStartOnAnInactiveObject) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    GameObject& g = rt->CreateGameObject("h");
    auto& host = g.AddComponent<Host>();
    g.SetActive(false);
    bool done = false;
    // The refusal shows twice: the returned handle tests false and a message is logged.
    EXPECT_FALSE(host.StartRoutine(AfterSeconds(0, done)));
    EXPECT_TRUE(rt.LogContains("inactive"));
}

TEST(Routine, AwaitsATaskByPollingEachFrame) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    auto& host = rt->CreateGameObject("h").AddComponent<Host>();
    TaskCompletionSource<int> source;
    int got = 0;
    // The task is passed by value, so the coroutine holds its own copy while suspended; the result
    // goes out through the reference.
    auto routine = [](Task<int> task, int& out) -> Routine { out = co_await task; };
    host.StartRoutine(routine(source.GetTask(), got));
    rt.Step(2);
    EXPECT_EQ(got, 0);
    // Setting the result does not resume the routine by itself; the next step polls the task and
    // finds it complete.
    source.SetResult(42);
    rt.Step();
    EXPECT_EQ(got, 42);
}
