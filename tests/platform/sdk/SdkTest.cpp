// The SDK roles: value maps (order, slot reuse, text forms), the per-runtime SDK set with its
// inert forms, and the fakes (the attribution fake answers from another thread).

#include <gtest/gtest.h>

#include <thread>

#include "platform/sdk/FakeSdks.h"
#include "platform/sdk/Sdks.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

namespace Engine {
namespace {

using namespace std::chrono_literals;

// Add refuses a key that is already present and leaves its value alone, while Set overwrites in
// place or appends. So "b" keeps its first position through both the refused Add and the Set to 3,
// and iteration yields b, a, c.
TEST(ValueDictionary, KeepsInsertionOrderAndRefusesARepeatedKey) {
    ValueDictionary d;
    EXPECT_TRUE(d.Add("b", 1));
    EXPECT_TRUE(d.Add("a", "x"));
    EXPECT_FALSE(d.Add("b", 2));
    EXPECT_EQ(Testing::Found(d.Find("b"), "key b"), AnyValue(1));
    d.Set("b", 3);
    d.Set("c", true);
    std::vector<std::string> keys;
    for (const auto& e : d) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(d.Remove("b"));
    EXPECT_FALSE(d.Remove("b"));
    EXPECT_EQ(d, (ValueDictionary{{"a", "x"}, {"c", true}}));
    EXPECT_EQ(d.Find("zzz"), nullptr);
}

// Checks lookup at a size where a wrong index would show: after each fill, repeated keys are
// refused, every seventh key is removed, and then every key is looked up, whether it was kept or
// removed.
TEST(ValueDictionary, FindsEveryKeyOfALargeMapThroughGrowthRemovalAndRefills) {
    ValueDictionary d;
    // The keys share a long prefix and differ only in the digits and the ending: 3 gives
    // property_3_act, 4 gives property_4_init.
    auto key = [](int i) { return "property_" + std::to_string(i) + (i % 3 ? "_init" : "_act"); };
    // The later rounds refill a map that was cleared while holding entries. Anything left over
    // from the round before would show as a refused Add or a wrong Find.
    for (int round = 0; round < 3; ++round) {
        d.Clear();
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(d.Add(key(i), i)) << i;
        for (int i = 0; i < 300; ++i) ASSERT_FALSE(d.Add(key(i), -1)) << i;  // repeats are refused
        // Removes 0, 7, 14 and so on up to 294, which is the 43 keys subtracted from the count
        // below.
        for (int i = 0; i < 300; i += 7) ASSERT_TRUE(d.Remove(key(i)));
        for (int i = 0; i < 300; ++i) {
            const AnyValue* v = d.Find(key(i));
            if (i % 7 == 0) {
                EXPECT_EQ(v, nullptr) << i;
                continue;
            }
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(*v, AnyValue(i));
        }
        EXPECT_EQ(d.Count(), 300u - 43u);
        // Key 0 was removed, so key 1 has moved to the front.
        EXPECT_EQ(d.At(0).key, key(1));  // order kept after removals
        // The common prefix of all the keys and the empty text were never added, so neither may
        // match.
        EXPECT_FALSE(d.Contains("property_"));
        EXPECT_FALSE(d.Contains(""));
    }
    // The copy must answer lookups by itself, not just compare equal. Key 299 is a good probe
    // because 299 is no multiple of 7 and so was not removed.
    ValueDictionary copy = d;
    EXPECT_EQ(copy, d);
    EXPECT_EQ(Testing::Found(copy.Find(key(299)), "the last key in the copy"), AnyValue(299));
}

// Shows reuse of memory by comparing buffer addresses. The key and the value must be too long for
// a string's internal buffer, or data() would point into the string object and say nothing about
// the heap block.
TEST(ValueDictionary, ClearKeepsSlotsAndTheirTextBuffers) {
    ValueDictionary d;
    const std::string longText(64, 'v');
    d.Add("key_with_a_long_enough_name", longText);
    const char* keyBuffer = d.At(0).key.data();
    const char* valueBuffer = Testing::Found(d.At(0).value.Get<std::string>(), "a text value").data();
    d.Clear();
    EXPECT_TRUE(d.Empty());
    d.Add("key_with_a_long_enough_name", longText);
    // The same address means that the cleared slot kept its string and the new text was assigned
    // into it.
    EXPECT_EQ(d.At(0).key.data(), keyBuffer);
    EXPECT_EQ(Testing::Found(d.At(0).value.Get<std::string>(), "a text value").data(), valueBuffer);

    // A removed slot goes behind the live ones and is reused.
    d.Add("second", 2);
    d.Remove("key_with_a_long_enough_name");
    d.Add("key_with_a_long_enough_name", longText);
    // The index is 1 because "second" moved up when the first entry left. The key added again took
    // the slot behind it, together with the original buffer.
    EXPECT_EQ(d.At(1).key.data(), keyBuffer);
}

// Booleans are capitalised, whole doubles lose their fraction and an empty value gives empty text.
// The 4.99f case needs care: widened to double it is about 4.98999977, so a float has to be
// printed with float precision.
TEST(AnyValue, TextForms) {
    struct Case {
        AnyValue value;
        const char* text;
    };
    const Case cases[] = {
        {AnyValue(7), "7"},          {AnyValue(int64_t(-9000000000)), "-9000000000"},
        {AnyValue(true), "True"},    {AnyValue(false), "False"},
        {AnyValue(1.5), "1.5"},      {AnyValue(3.0), "3"},
        {AnyValue(0.1), "0.1"},      {AnyValue(4.99f), "4.99"},
        {AnyValue("text"), "text"},  {AnyValue(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.ToText(), c.text);
}

// A replacement belongs to one runtime only, and each role holds a usable object at every step, so
// callers never have to test for a missing SDK.
TEST(Sdks, StartInertAndCanBeReplacedPerRuntime) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Sdks& sdks = GetSdks(*rt);
    EXPECT_NE(dynamic_cast<InertProductAnalyticsSdk*>(&sdks.ProductAnalytics()), nullptr);
    EXPECT_NE(dynamic_cast<InertAttributionSdk*>(&sdks.Attribution()), nullptr);
    EXPECT_NE(dynamic_cast<InertSocialSdk*>(&sdks.Social()), nullptr);
    EXPECT_NE(dynamic_cast<InertEventAnalyticsSdk*>(&sdks.EventAnalytics()), nullptr);

    auto fake = std::make_unique<FakeProductAnalyticsSdk>();
    // The move below empties fake, so the address is taken first. It is only compared with, never
    // used to reach the object.
    FakeProductAnalyticsSdk* raw = fake.get();
    sdks.SetProductAnalytics(std::move(fake));
    EXPECT_EQ(&sdks.ProductAnalytics(), raw);
    Testing::TestRuntime other;
    EXPECT_NE(&GetSdks(*other).ProductAnalytics(), raw);
    // Null brings the inert form back rather than leaving the role empty.
    sdks.SetProductAnalytics(nullptr);
    EXPECT_NE(dynamic_cast<InertProductAnalyticsSdk*>(&sdks.ProductAnalytics()), nullptr);
}

// Calls the inert forms of all four roles first and then searches the captured log, so the wording
// of these log lines is fixed by this test.
TEST(Sdks, InertFormsLogWhatTheyWereAsked) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    Sdks& sdks = GetSdks(*rt);
    sdks.ProductAnalytics().SetUserProperties(ValueDictionary{{"session", 2}, {"uuid", "abc"}});
    sdks.ProductAnalytics().LogEvent("LAUNCH", ValueDictionary{{"n", 1}});
    sdks.ProductAnalytics().LogRevenue("pack", 2, 1.5);
    AttributionConfig config("token", AttributionEnvironment::Sandbox, true);
    config.urlStrategy = "india";
    sdks.Attribution().Start(config);
    AttributionEvent event("PURCHASE");
    event.SetRevenue(0.99, "USD");
    sdks.Attribution().TrackEvent(event);
    sdks.Social().SetAdvertiserIdCollectionEnabled(false);
    sdks.EventAnalytics().LogEvent("E", {});
    EXPECT_TRUE(rt.LogContains("[Product analytics SDK, inert] 2 user properties: session=2, uuid=abc"));
    EXPECT_TRUE(rt.LogContains("[Product analytics SDK, inert] event LAUNCH: n=1"));
    EXPECT_TRUE(rt.LogContains("[Product analytics SDK, inert] revenue pack x2 at 1.5"));
    EXPECT_TRUE(rt.LogContains("[Attribution SDK, inert] start: environment Sandbox"));
    EXPECT_TRUE(rt.LogContains("url strategy 'india'"));
    EXPECT_TRUE(rt.LogContains("[Attribution SDK, inert] event PURCHASE (0 callback parameters, revenue 0.99 USD)"));
    EXPECT_TRUE(rt.LogContains("[Social SDK, inert] advertiser id collection off"));
    EXPECT_TRUE(rt.LogContains("[Event analytics SDK, inert] event E"));
    // Running without real SDKs is a normal state, so none of these calls may log at warning or
    // error level.
    EXPECT_EQ(rt.Log().Count(LogLevel::Error) + rt.Log().Count(LogLevel::Warning), 0);
}

TEST(FakeAttributionSdk, AnswersFromAnotherThreadAfterTheChosenDelay) {
    FakeAttributionSdk sdk;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> seen;
    AttributionConfig config("token", AttributionEnvironment::Production, false);
    // The callback runs on the fake's thread and holds the locals by reference, so the threads
    // must be joined before those locals go out of scope.
    config.attributionChanged = [&](const Attribution& a) {
        std::lock_guard lock(mutex);
        seen.emplace_back(a.network.value_or(""), std::this_thread::get_id());
    };
    Attribution first;
    first.network = "Organic";
    sdk.AnswerOnStart(first, 30ms);
    // Taken before Start so that the measured time covers the whole delay. Only a lower bound is
    // checked later, because scheduling can make the answer arrive later but not sooner.
    auto started = std::chrono::steady_clock::now();
    sdk.Start(config);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.empty());  // not at once
    }
    sdk.JoinThreads();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 30ms);
    Attribution second;
    second.network = "Twitter Installs";
    // Start is not called again: the report reaches the callback from the config passed earlier.
    sdk.ReportFromThread(second, 1ms);
    sdk.JoinThreads();
    // Both threads have been joined, so seen can be read from here on without the lock.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "Organic");
    EXPECT_EQ(seen[1].first, "Twitter Installs");
    EXPECT_NE(seen[0].second, std::this_thread::get_id());
    EXPECT_TRUE(sdk.DeliveredFromOtherThread());
    EXPECT_EQ(sdk.ReportsDelivered(), 2);
    EXPECT_EQ(sdk.config->environment, AttributionEnvironment::Production);
}

// Each recorded event holds its own copy of the user properties. The first still shows a=1
// although they were cleared afterwards, and the second shows none.
TEST(FakeProductAnalyticsSdk, RecordsEventsWithTheUserPropertiesOfTheirMoment) {
    FakeProductAnalyticsSdk sdk;
    sdk.SetUserProperties({{"a", 1}});
    sdk.LogEvent("ONE", {});
    sdk.ClearUserProperties();
    sdk.LogEvent("TWO", {{"p", 2}});
    ASSERT_EQ(sdk.events.size(), 2u);
    EXPECT_EQ(sdk.events[0].userProperties, (ValueDictionary{{"a", 1}}));
    EXPECT_TRUE(sdk.events[1].userProperties.Empty());
    EXPECT_EQ(sdk.calls, (std::vector<std::string>{"SetUserProperties", "LogEvent", "ClearUserProperties", "LogEvent"}));
}

}  // namespace
}  // namespace Engine
