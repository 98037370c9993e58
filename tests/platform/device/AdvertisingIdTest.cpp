/*
 * Exercises the two platform layers for the advertising identifier and tracking permission, using
 * fakes in place of a real platform. A Runtime hands out its own instance of each layer. A test
 * installs a fake by passing ownership to the layer, makes requests, and then passes null to
 * return to the unsupported state. Replies arrive through callbacks, which may run during the
 * request, later on, or on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/device/AdvertisingId.h"
#include "platform/device/FakeAdvertisingIdSource.h"
#include "platform/device/FakeTrackingAuthorization.h"
#include "platform/device/TrackingAuthorization.h"
#include "platform/runtime/Runtime.h"

namespace Engine {
namespace {

TEST(AdvertisingId, DesktopReportsUnsupportedAtOnceAndNeverCallsBack) {
    Runtime runtime;
    bool called = false;
    // The return value tells the caller whether an answer will come. On false the callback is not
    // run, so code waiting for it would wait forever.
    bool supported = runtime.Static<AdvertisingId>().RequestAdvertisingIdentifierAsync(
        [&](std::string, bool, std::string) { called = true; });
    EXPECT_FALSE(supported);
    EXPECT_FALSE(called);
}

TEST(AdvertisingId, InstalledSourceAnswersAndNullRestoresUnsupported) {
    Runtime runtime;
    Runtime other;
    auto& layer = runtime.Static<AdvertisingId>();
    layer.SetSource(std::make_unique<FakeAdvertisingIdSource>(FakeAdvertisingIdSource::Reply{"id-1", false, "boom"}));

    std::string identifier, error;
    // Starts as the opposite of the fake's reply, so the check below proves that the callback
    // wrote it.
    bool tracking = true;
    EXPECT_TRUE(layer.RequestAdvertisingIdentifierAsync([&](std::string i, bool t, std::string e) {
        identifier = i;
        tracking = t;
        error = e;
    }));
    // Read straight after the request, so this fake must have answered before the call returned.
    EXPECT_EQ(identifier, "id-1");
    EXPECT_FALSE(tracking);
    EXPECT_EQ(error, "boom");

    EXPECT_FALSE(other.Static<AdvertisingId>().RequestAdvertisingIdentifierAsync([](std::string, bool, std::string) {}))
        << "each runtime has its own platform layer";

    layer.SetSource(nullptr);
    EXPECT_FALSE(layer.RequestAdvertisingIdentifierAsync([](std::string, bool, std::string) {}));
}

TEST(AdvertisingId, FakeCanAnswerFromAnotherThread) {
    FakeAdvertisingIdSource source({"id-2", true, ""}, FakeAdvertisingIdSource::Mode::OtherThread,
                                   std::chrono::milliseconds(5));
    std::atomic<bool> answered{false};
    auto caller = std::this_thread::get_id();
    std::thread::id answeredOn;
    source.RequestAdvertisingIdentifierAsync([&](std::string, bool, std::string) {
        answeredOn = std::this_thread::get_id();
        // Stored after answeredOn: the atomic store publishes that plain variable to the waiting
        // thread. Swapping the two lines would let the test read answeredOn while it is being
        // written.
        answered = true;
    });
    // A limit on a steady clock makes a lost answer fail the test instead of hanging it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(answered) << "no answer within a minute";
    EXPECT_NE(answeredOn, caller);
    EXPECT_EQ(source.Requests(), 1);
}

TEST(TrackingAuthorization, AbsentUntilBoundAndRepliesWhenAnswered) {
    Runtime runtime;
    auto& layer = runtime.Static<TrackingAuthorization>();
    EXPECT_FALSE(layer.IsAvailable());
    EXPECT_EQ(layer.Functions(), nullptr);

    auto fake = std::make_unique<FakeTrackingAuthorization>(0);
    // Taken before the move, since the unique_ptr is empty afterwards. The reference is meant for
    // use while the layer still holds the fake.
    FakeTrackingAuthorization& functions = *fake;
    layer.SetFunctions(std::move(fake));
    ASSERT_TRUE(layer.IsAvailable());
    EXPECT_EQ(layer.Functions()->GetTrackingAuthorizationStatus(), 0);

    int replies = 0;
    layer.Functions()->RequestTrackingAuthorization([&] { ++replies; });
    EXPECT_EQ(replies, 0) << "the prompt stays open until the user answers";
    // One request is pending, so one reply is reported. The status read through the layer then
    // changes from 0 to 3.
    EXPECT_EQ(functions.Answer(3), 1);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(layer.Functions()->GetTrackingAuthorizationStatus(), 3);

    layer.SetFunctions(nullptr);
    EXPECT_FALSE(layer.IsAvailable());
}

}  // namespace
}  // namespace Engine
