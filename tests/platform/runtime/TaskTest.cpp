/*
 * Checks tasks and coroutines: on which thread and when a waiting coroutine resumes, how values,
 * failures and cancellations reach it, and what happens to its frame when the runtime ends first.
 * The usual path is to open a Runtime::Scope, start a coroutine that awaits a source's task,
 * complete the source, then step the runtime, since the resumption runs inside a frame. The later
 * tests count the locals of waiting frames and watch a resumed flag. Their sources, counters and
 * flags are declared outside the runtime's block, because they are read after it is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// The thread id is written through a reference kept in the coroutine frame, so the caller's
// variable must live until the task completes.
Task<int> AddOneAfter(Task<int> input, std::thread::id& resumedOn) {
    int value = co_await input;
    resumedOn = std::this_thread::get_id();
    co_return value + 1;
}

// When the input is cancelled, co_await itself throws and the runtime_error line isn't reached, so
// this one helper serves both the failure and the cancellation check.
Task<void> FailAfter(Task<void> input) {
    co_await input;
    throw std::runtime_error("broken chain");
}

}  // namespace

TEST(Task, CompletionFromAnotherThreadResumesOnTheMainThreadInsideAFrame) {
    Testing::TestRuntime rt;
    TaskCompletionSource<int> source;
    std::thread::id resumedOn;
    Task<int> chained;
    {
        // The scope is needed while the coroutine starts and first suspends. It is closed again
        // before the completion, and the resumption still arrives in this runtime's frame.
        Runtime::Scope scope(*rt);
        chained = AddOneAfter(source.GetTask(), resumedOn);
    }
    // The captured copy of the source completes the same task as the original. Joining before the
    // check means the value is already set, so only the frame is still missing.
    std::thread worker([source]() mutable { source.SetResult(41); });
    worker.join();
    EXPECT_FALSE(chained.IsCompleted()) << "the continuation waits for the main thread's frame";
    rt.Step();
    ASSERT_TRUE(chained.IsCompletedSuccessfully());
    EXPECT_EQ(chained.Result(), 42);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(Task, CompletingTwiceIsRefusedAndTheFirstValueStays) {
    // No runtime is needed here: completing a source and reading its result work without one as
    // long as nothing awaits it.
    TaskCompletionSource<int> source;
    EXPECT_TRUE(source.TrySetResult(1));
    EXPECT_FALSE(source.TrySetResult(2));
    EXPECT_FALSE(source.TrySetCanceled());
    EXPECT_THROW(source.SetResult(3), std::logic_error);
    EXPECT_EQ(source.GetTask().Result(), 1);
}

TEST(Task, FailuresAndCancellationsTravelToTheAwaiter) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    TaskCompletionSource<void> gate;
    Task<void> failing = FailAfter(gate.GetTask());
    gate.SetResult();
    rt.Step();
    ASSERT_TRUE(failing.IsFaulted());
    // Result rethrows what the coroutine threw, so the type of the exception survives the trip
    // through the task.
    EXPECT_THROW(failing.Result(), std::runtime_error);

    TaskCompletionSource<void> cancelled;
    Task<void> waiting = FailAfter(cancelled.GetTask());
    cancelled.TrySetCanceled();
    rt.Step();
    // The cancellation passes through FailAfter uncaught and leaves its task cancelled, not
    // faulted.
    EXPECT_TRUE(waiting.IsCanceled());
    EXPECT_THROW(waiting.Result(), TaskCanceledException);
}

TEST(Task, DelayCountsRealMilliseconds) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Task<void> delay = Delay(100);
    // Nine steps of 10 ms stop at about 90 ms, short of 100, and two more reach about 110. The
    // margin of 10 ms on either side keeps float rounding in the summed steps from deciding the
    // outcome.
    rt.StepSeconds(0.09f, 0.01f);
    EXPECT_FALSE(delay.IsCompleted());
    rt.StepSeconds(0.02f, 0.01f);
    EXPECT_TRUE(delay.IsCompleted());
}

TEST(Task, WhenAnyGivesTheFirstToComplete) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    TaskCompletionSource<void> never;
    // The result is an index into this list, so the delay in second place gives 1. The first task
    // never completes.
    Task<size_t> any = WhenAny({never.GetTask(), Delay(50)});
    ASSERT_TRUE(rt.StepUntil([&] { return any.IsCompleted(); }, 10));
    EXPECT_EQ(any.Result(), 1u);
}

TEST(Task, ContinuationOfAGoneRuntimeIsDropped) {
    TaskCompletionSource<int> source;
    bool ran = false;
    {
        Testing::TestRuntime rt;
        // Declared after rt, so it is destroyed before rt: the scope never refers to a runtime
        // that is already gone.
        Runtime::Scope scope(*rt);
        source.GetTask().ContinueWith([&](const Task<int>&) { ran = true; });
    }
    // The source outlives the runtime in which the continuation was registered, so this completion
    // finds nowhere to run it.
    source.SetResult(1);
    EXPECT_FALSE(ran);
}

// ---------------------------------------------------------------- a runtime that ends first

namespace {

// Counts the lives of a coroutine's local, to see whether its frame was destroyed.
struct LifeCount {
    int made = 0;
    int gone = 0;
};

struct Counted {
    // Copying is deleted, so one made and one gone stand for exactly one coroutine frame.
    explicit Counted(LifeCount& count) : m_count(&count) { ++m_count->made; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { ++m_count->gone; }
    LifeCount* m_count;
};

// The local is built before the wait and so lives in the suspended frame. Destroying that frame
// runs its destructor and raises gone, while the flag is set only if execution continues past
// co_await.
Task<int> HoldWhileWaiting(Task<int> input, LifeCount& count, std::atomic<bool>& resumed) {
    Counted local(count);
    int value = co_await input;
    resumed = true;
    co_return value;
}

// Adds a second waiting frame: this local is made first, then the inner coroutine's, so both
// counters should reach 2.
Task<int> Outer(Task<int> input, LifeCount& count, std::atomic<bool>& resumed) {
    Counted local(count);
    int value = co_await HoldWhileWaiting(std::move(input), count, resumed);
    co_return value;
}

// A frame that owns the completion it waits on, the way a mailbox loop does.
struct Mailbox {
    TaskCompletionSource<int> wait;
};

// The box is taken by value, so the frame itself holds a strong reference to the mailbox for as
// long as it exists.
Task<int> WaitOnOwnMailbox(std::shared_ptr<Mailbox> box, LifeCount& count, std::atomic<bool>& resumed) {
    Counted local(count);
    int value = co_await box->wait.GetTask();
    resumed = true;
    co_return value;
}

}  // namespace

TEST(Task, ARuntimeThatEndsDestroysTheFramesStillWaitingWithoutResumingThem) {
    enum class Before { Nothing, CompletionQueued, CompletionFromAnotherThread };
    struct Case {
        const char* name;
        bool nested;
        Before before;
        // Coroutine frames suspended in this case, each holding one Counted.
        int frames;
    };
    const Case cases[] = {
        {"never completed", false, Before::Nothing, 1},
        {"completed, resumption not yet run", false, Before::CompletionQueued, 1},
        {"completed on another thread, resumption not yet run", false, Before::CompletionFromAnotherThread, 1},
        {"a chain of two waits, never completed", true, Before::Nothing, 2},
        {"a chain of two waits, completed, not yet run", true, Before::CompletionQueued, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskCompletionSource<int> source;
        LifeCount count;
        std::atomic<bool> resumed{false};
        // Kept outside the runtime's block so that the task's state can still be asked for after
        // the teardown.
        Task<int> waiting;
        {
            Testing::TestRuntime rt;
            {
                Runtime::Scope scope(*rt);
                waiting = c.nested ? Outer(source.GetTask(), count, resumed)
                                   : HoldWhileWaiting(source.GetTask(), count, resumed);
            }
            // Runs before the source is completed, so nothing resumes here. No step follows the
            // completion, which leaves the resumption queued when the runtime ends.
            rt.Step();
            if (c.before == Before::CompletionQueued) source.SetResult(1);
            if (c.before == Before::CompletionFromAnotherThread)
                std::thread([source]() mutable { source.SetResult(1); }).join();
            EXPECT_EQ(count.made, c.frames);
            EXPECT_EQ(count.gone, 0);
        }
        EXPECT_EQ(count.gone, c.frames) << "each waiting frame's locals are destroyed with the runtime";
        EXPECT_FALSE(resumed) << "a frame of an ended runtime is never resumed";
        EXPECT_FALSE(waiting.IsCompleted()) << "its task neither completes nor runs continuations";
        // Only this case still has an open source; in the others a second SetResult would throw
        // logic_error.
        if (c.before == Before::Nothing) {
            source.SetResult(2);
            EXPECT_FALSE(resumed) << "a completion after the runtime's end resumes nothing";
        }
    }
}

TEST(Task, ACompletionFromAnotherThreadAfterTheRuntimeIsGoneIsHarmless) {
    TaskCompletionSource<int> source;
    LifeCount count;
    std::atomic<bool> resumed{false};
    {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        HoldWhileWaiting(source.GetTask(), count, resumed);
    }
    ASSERT_EQ(count.gone, 1);
    std::thread([source]() mutable { source.SetResult(7); }).join();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(source.GetTask().IsCompletedSuccessfully());
}

TEST(Task, ACompletionRacingTheRuntimesEndNeverResumesTheFrame) {
    // The completing thread and the teardown run at the same time; whichever order they meet in,
    // the frame is destroyed once and never resumed.
    for (int round = 0; round < 50; ++round) {
        TaskCompletionSource<int> source;
        LifeCount count;
        std::atomic<bool> resumed{false};
        std::atomic<bool> go{false};
        // The thread spins until go is set, so its start-up time doesn't spoil the overlap. It
        // holds go by reference and must be joined before the round ends.
        std::thread completer([source, round, &go]() mutable {
            while (!go.load()) std::this_thread::yield();
            source.TrySetResult(round);
        });
        {
            Testing::TestRuntime rt;
            {
                Runtime::Scope scope(*rt);
                HoldWhileWaiting(source.GetTask(), count, resumed);
            }
            // The runtime's destructor runs at the closing brace right after this store, so the
            // completion and the teardown meet at a different point from round to round.
            go = true;
        }
        completer.join();
        ASSERT_EQ(count.gone, 1) << "round " << round;
        ASSERT_FALSE(resumed) << "round " << round;
    }
}

TEST(Task, AFrameThatOwnsTheCompletionItWaitsOnIsFreedWithTheRuntime) {
    // frame -> mailbox -> pending wait -> continuation -> frame: the runtime's end breaks it.
    LifeCount count;
    std::atomic<bool> resumed{false};
    std::weak_ptr<Mailbox> watched;
    {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        auto box = std::make_shared<Mailbox>();
        // A weak pointer watches without owning. With the box moved into the coroutine below, the
        // test holds no strong reference of its own.
        watched = box;
        // The returned task is dropped, yet the frame lives on while it waits, as the check after
        // the step shows.
        WaitOnOwnMailbox(std::move(box), count, resumed);
        rt.Step();
        ASSERT_FALSE(watched.expired()) << "the waiting frame keeps its mailbox";
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(count.gone, 1);
    EXPECT_FALSE(resumed);
}

TEST(Task, AFrameResumedBeforeTheRuntimeEndsIsNotTouchedAgain) {
    TaskCompletionSource<int> source;
    LifeCount count;
    std::atomic<bool> resumed{false};
    Task<int> done;
    {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        done = HoldWhileWaiting(source.GetTask(), count, resumed);
        source.SetResult(3);
        rt.Step();
        ASSERT_TRUE(done.IsCompletedSuccessfully());
        // Checked while the runtime is still alive, so the teardown has no frame left to destroy
        // and gone stays at 1.
        EXPECT_EQ(rt->Dispatcher().SuspendedCount(), 0u) << "a resumed frame is let go of at once";
    }
    EXPECT_EQ(count.made, 1);
    EXPECT_EQ(count.gone, 1);
    // The value belongs to the task, so it can be read after both the frame and the runtime are
    // gone.
    EXPECT_EQ(done.Result(), 3);
}
