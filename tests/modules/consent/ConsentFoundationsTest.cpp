/*
 * Checks the parts the consent areas build on: settings defaults, answer values, tagged log lines
 * and the completion source. Settings, answers and most completion tests use plain objects. The
 * log test and the thread test create a runtime, because log entries are captured there and a
 * waiter resumes in its frames. The completion tests share one rule: the first outcome stands,
 * later Try calls return false, and later Set calls throw std::logic_error.
 */
#include <gtest/gtest.h>

#include <thread>

#include "modules/consent/EConsent.h"
#include "modules/consent/TaskCompletionSource.h"
#include "modules/consent/UserConsentDebug.h"
#include "modules/consent/UserConsentSettings.h"
#include "tests/modules/consent/ConsentTestSupport.h"

namespace QModules::UserConsent {
namespace {

using ConsentTesting::Lines;
using ConsentTesting::StepUntil;
using ConsentTesting::TAG;
using Engine::LogLevel;

// No asset is loaded, so these are the values a new object starts with. The text is written out in
// full, so a changed default constant fails here, while ConsentAreaTest.cpp compares with the
// constant itself.
TEST(UserConsentSettings, FreshAssetHasTheDefaultTrackingTextAndNothingElse) {
    UserConsentSettings settings;
    EXPECT_EQ(settings.nsUserTrackingUsageDescription(),
              "This allows the developer and its partners to provide you with a more personalized ad and user "
              "experience");
    EXPECT_FALSE(settings.forceLegalTermsPopup);
    EXPECT_FALSE(settings.canvas().IsSet());
    EXPECT_FALSE(settings.legalTermsPopup().IsSet());
    EXPECT_FALSE(settings.personalizedAdsPopup().IsSet());
    EXPECT_EQ(settings.tracker(), nullptr);
}

// DENY and ACCEPT have the same numbers as the stored entries, 0 and 1, while CANCEL stands for no
// change to the store. The names also end the "button pressed" log lines, so renaming one changes
// the log.
TEST(EConsent, ValuesAndNames) {
    EXPECT_EQ(int(EConsent::DENY), 0);
    EXPECT_EQ(int(EConsent::ACCEPT), 1);
    EXPECT_EQ(int(EConsent::CANCEL), 2);
    EXPECT_EQ(ToString(EConsent::DENY), "DENY");
    EXPECT_EQ(ToString(EConsent::ACCEPT), "ACCEPT");
    EXPECT_EQ(ToString(EConsent::CANCEL), "CANCEL");
}

TEST(UserConsentDebug, LinesAreTheTagFollowedByTheMessage) {
    Testing::TestRuntime rt;
    // Makes this runtime current, so the static log calls end up in its captured entries.
    Engine::Runtime::Scope scope(*rt);
    UserConsentDebug::Log("abc");
    UserConsentDebug::LogError("broken");
    auto entries = rt.Log().Captured();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].text, TAG + "abc");
    EXPECT_EQ(entries[1].level, LogLevel::Error);
    EXPECT_EQ(entries[1].text, TAG + "broken");
}

TEST(ConsentTaskCompletionSource, CompletesOnceAndStaysCompleted) {
    TaskCompletionSource source;
    EXPECT_FALSE(source.task().IsCompleted());
    EXPECT_EQ(source.task().State(), source.Task().State()) << "task and Task are the same task";
    EXPECT_TRUE(source.TrySetCompleted());
    EXPECT_FALSE(source.TrySetCompleted());
    EXPECT_TRUE(source.Task().IsCompletedSuccessfully());
    EXPECT_THROW(source.SetCompleted(), std::logic_error) << "completing twice is the caller's error";
    // A late cancellation is refused, and the next check shows that the refused attempt did not
    // disturb the successful outcome.
    EXPECT_FALSE(source.TrySetCanceled());
    EXPECT_TRUE(source.Task().IsCompletedSuccessfully());
}

TEST(ConsentTaskCompletionSource, FaultsAndCancellationsPassThrough) {
    TaskCompletionSource single;
    single.SetException(std::make_exception_ptr(std::runtime_error("one")));
    EXPECT_TRUE(single.Task().IsFaulted());
    EXPECT_THROW(single.SetException(std::make_exception_ptr(std::runtime_error("two"))), std::logic_error);

    TaskCompletionSource several;
    // Setting a list keeps every exception: Result throws one AggregateException that holds both
    // "a" and "b".
    EXPECT_TRUE(several.TrySetException(
        {std::make_exception_ptr(std::runtime_error("a")), std::make_exception_ptr(std::runtime_error("b"))}));
    try {
        several.Task().Result();
        // Reached only if Result does not throw, which would otherwise let the test pass
        // unnoticed.
        FAIL() << "a faulted task rethrows";
    } catch (const AggregateException& e) {
        EXPECT_EQ(e.InnerExceptions().size(), 2u);
    }

    TaskCompletionSource canceled;
    EXPECT_TRUE(canceled.TrySetCanceled(CancellationToken{}));
    EXPECT_TRUE(canceled.Task().IsCanceled());
    EXPECT_THROW(canceled.SetCanceled(), std::logic_error);
}

// The task is taken by value, so the coroutine frame keeps it alive while suspended. `resumedOn`
// is a reference and must outlive the coroutine.
Engine::Task<void> AwaitAndRecordThread(Engine::Task<bool> task, std::thread::id& resumedOn) {
    co_await task;
    resumedOn = std::this_thread::get_id();
}

TEST(ConsentTaskCompletionSource, CompletedOnAnotherThreadResumesWaitersOnTheMainThread) {
    Testing::TestRuntime rt;
    TaskCompletionSource source;
    // A default id matches no running thread, so the last check cannot pass unless the waiter
    // really wrote it.
    std::thread::id resumedOn;
    Engine::Task<void> waiter;
    {
        // The await begins while the runtime is current, so the waiter is resumed by that
        // runtime's frames.
        Engine::Runtime::Scope scope(*rt);
        waiter = AwaitAndRecordThread(source.Task(), resumedOn);
    }
    // Joining first means the source is already completed at the next check, so an unfinished
    // waiter shows that it awaits a frame, not that the thread was slow.
    std::thread([&] { source.SetCompleted(); }).join();
    EXPECT_FALSE(waiter.IsCompleted()) << "the waiter resumes in the runtime's frame, not on the completing thread";
    ASSERT_TRUE(StepUntil(rt, [&] { return waiter.IsCompleted(); }));
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace QModules::UserConsent
