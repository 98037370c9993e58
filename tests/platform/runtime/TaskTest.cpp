#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/Harness.h"

using namespace Engine;

namespace {

Task<int> AddOneAfter(Task<int> input, std::thread::id& resumedOn) {
    int value = co_await input;
    resumedOn = std::this_thread::get_id();
    co_return value + 1;
}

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
        Runtime::Scope scope(*rt);
        chained = AddOneAfter(source.GetTask(), resumedOn);
    }
    std::thread worker([source]() mutable { source.SetResult(41); });
    worker.join();
    EXPECT_FALSE(chained.IsCompleted()) << "the continuation waits for the main thread's frame";
    rt.Step();
    ASSERT_TRUE(chained.IsCompletedSuccessfully());
    EXPECT_EQ(chained.Result(), 42);
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(Task, CompletingTwiceIsRefusedAndTheFirstValueStays) {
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
    EXPECT_THROW(failing.Result(), std::runtime_error);

    TaskCompletionSource<void> cancelled;
    Task<void> waiting = FailAfter(cancelled.GetTask());
    cancelled.TrySetCanceled();
    rt.Step();
    EXPECT_TRUE(waiting.IsCanceled());
    EXPECT_THROW(waiting.Result(), TaskCanceledException);
}

TEST(Task, DelayCountsRealMilliseconds) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Task<void> delay = Delay(100);
    rt.StepSeconds(0.09f, 0.01f);
    EXPECT_FALSE(delay.IsCompleted());
    rt.StepSeconds(0.02f, 0.01f);
    EXPECT_TRUE(delay.IsCompleted());
}

TEST(Task, WhenAnyGivesTheFirstToComplete) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    TaskCompletionSource<void> never;
    Task<size_t> any = WhenAny({never.GetTask(), Delay(50)});
    ASSERT_TRUE(rt.StepUntil([&] { return any.IsCompleted(); }, 10));
    EXPECT_EQ(any.Result(), 1u);
}

TEST(Task, ContinuationOfAGoneRuntimeIsDropped) {
    TaskCompletionSource<int> source;
    bool ran = false;
    {
        Testing::TestRuntime rt;
        Runtime::Scope scope(*rt);
        source.GetTask().ContinueWith([&](const Task<int>&) { ran = true; });
    }
    source.SetResult(1);
    EXPECT_FALSE(ran);
}
