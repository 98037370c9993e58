// The analytics core: log, settings, completion latch, enumerations, date stamps, time
// providers, the record loader, the tracker base and its notifications, and the JSON list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "modules/analytics/core/DateTime.h"
#include "modules/analytics/core/EProgressionEvent.h"
#include "modules/analytics/core/ITimeProvider.h"
#include "modules/analytics/core/JsonListUtility.h"
#include "modules/analytics/core/TaskCompletionSource.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using Engine::LogLevel;
using namespace std::chrono;

// GoogleTest builds a new fixture for each test, so store and captured log start empty. The scope
// makes `rt` the current runtime, which static calls such as AnalyticsDebug::Log and
// UserDataLoader::Load rely on; it is declared after `rt` so that it ends first.
struct CoreFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();
};

// ---------------------------------------------------------------- log

TEST_F(CoreFixture, LogPutsTheTagRightBeforeTheMessage) {
    AnalyticsDebug::Log("abc");
    AnalyticsDebug::LogWarning("careful");
    AnalyticsDebug::LogError("two\nlines");
    auto entries = rt.Log().Captured();
    ASSERT_EQ(entries.size(), 3u);
    // The tag is spelled out in full here, so a change to the constant itself fails this test.
    // Checks built with Tagged would follow such a change unnoticed.
    EXPECT_EQ(entries[0].text, "<color=#00B6FF>[Analytics Module] </color>abc");
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[1].level, LogLevel::Warning);
    EXPECT_EQ(entries[2].level, LogLevel::Error);
    EXPECT_EQ(entries[2].text, Tagged("two\nlines"));  // one entry, not two
}

TEST_F(CoreFixture, LogExceptionHasNoTagAndSwitchedOffLogWritesNothing) {
    AnalyticsDebug::LogException(std::runtime_error("broken"));
    auto entries = rt.Log().Captured();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Exception);
    // Exceptions have a level of their own and carry the original message without the tag, so a
    // search by tag does not find them.
    EXPECT_EQ(entries[0].text.find(TAG), std::string::npos);
    EXPECT_NE(entries[0].text.find("broken"), std::string::npos);

    // Switched off last, because Log writes nothing from here on and the checks above need its
    // output.
    AnalyticsDebug::SetEnabled(false);
    AnalyticsDebug::Log("hidden");
    EXPECT_FALSE(rt.LogContains("hidden"));
}

// ---------------------------------------------------------------- settings

TEST(AnalyticsModuleSettings, NewObjectHasTheDocumentedDefaults) {
    AnalyticsModuleSettings s;
    EXPECT_EQ(s.maxSessionPauseTime, 300.0f);
    EXPECT_FALSE(s.enableFirebaseAndroid);
    EXPECT_FALSE(s.enableFirebaseIOS);
    // Six switches share one expectation, so a failure here does not say which of them changed.
    EXPECT_TRUE(s.enableAmplitudeAndroid && s.enableAmplitudeIos && s.enableFacebookAndroid && s.enableFacebookIos &&
                s.enableAdjustAndroid && s.enableAdjustIos);
    EXPECT_FALSE(s.trackCarrier);
    EXPECT_TRUE(s.trackAdvertisingId && s.trackCity && s.trackIPAddress && s.trackIDFV && s.trackIDFA && s.trackCountry);
    EXPECT_FALSE(s.enableAmplitudeLogs);
    EXPECT_EQ(s.adjustEnvironment, Engine::AttributionEnvironment::Sandbox);
    EXPECT_EQ(s.adjustLogLevel, Engine::AttributionLogLevel::Verbose);
    EXPECT_EQ(s.maxWaitForInstallParameters, 10.0f);
    EXPECT_EQ(s.simulateDelayForInstallParameters, 0.0f);
    EXPECT_TRUE(s.trackers.empty());
    EXPECT_EQ(AnalyticsModuleSettings::SETTINGS_RESOURCE_PATH, "Analytics/Settings");
    EXPECT_EQ(AnalyticsModuleSettings::SETTINGS_FULL_PATH, "Assets/Resources/Analytics//Settings");
}

TEST(AnalyticsModuleSettings, IsValidReportsMissingKeysInOrderIntoItsOwnList) {
    AnalyticsModuleSettings s;
    // IsValid does not fill a list of the caller's: it points this at a list inside the settings
    // object, so the pointer is good only as long as that object lives.
    const std::vector<std::string>* errors = nullptr;
    // The three Android switches are on by default and the keys are empty, so each service adds
    // one message, in the order Amplitude, Facebook, Adjust.
    EXPECT_FALSE(s.IsValid(errors));
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(*errors, (std::vector<std::string>{"Invalid Amplitude key", "Invalid Facebook App Id",
                                                 "Adjust app token cannot be empty"}));

    s.amplitudeApiKey = " \u00A0\u3000 ";  // white space only (Unicode too) is no key
    s.facebookAppId = "123";
    s.adjustAndroidAppToken = "token";
    const std::vector<std::string>* again = nullptr;
    EXPECT_FALSE(s.IsValid(again));
    // Three messages have become one, so the list is emptied before it is refilled. `errors` still
    // points at the same list and now shows the new content too.
    EXPECT_EQ(again, errors);  // the same list, refilled
    EXPECT_EQ(*again, std::vector<std::string>{"Invalid Amplitude key"});

    AnalyticsModuleSettings off;
    // The iOS switches stay on and the keys stay empty, yet the object is valid, so the outcome
    // here rests on the Android switches. A service that is off needs no key.
    off.enableAmplitudeAndroid = off.enableFacebookAndroid = off.enableAdjustAndroid = false;
    // From here `errors` points at the list of `off`, no longer at that of `s`.
    EXPECT_TRUE(off.IsValid(errors));
    EXPECT_TRUE(errors->empty());
}

// ---------------------------------------------------------------- completion latch

TEST(AnalyticsTaskCompletionSource, CompletesOnceFromAnyThread) {
    TaskCompletionSource source;
    EXPECT_FALSE(source.task().IsCompleted());
    std::thread other([&] { source.SetCompleted(); });
    // Joining before the reads makes the other thread's completion visible here without any
    // waiting or polling.
    other.join();
    EXPECT_TRUE(source.Task().IsCompletedSuccessfully());
    EXPECT_TRUE(source.task().Result());
    // The first outcome wins. After it the Try forms return false and change nothing, while the
    // plain SetCompleted reports the second attempt by throwing.
    EXPECT_FALSE(source.TrySetCompleted());
    EXPECT_THROW(source.SetCompleted(), std::logic_error);
    EXPECT_FALSE(source.TrySetCanceled());

    TaskCompletionSource failing;
    // A new source is needed for each outcome, since a finished one refuses another. Both errors
    // are kept in one failure, and Result() throws them wrapped in an AggregateException rather
    // than throwing the first one.
    EXPECT_TRUE(failing.TrySetException({std::make_exception_ptr(std::runtime_error("a")),
                                         std::make_exception_ptr(std::runtime_error("b"))}));
    EXPECT_THROW(failing.task().Result(), AggregateException);
    TaskCompletionSource canceled;
    EXPECT_TRUE(canceled.TrySetCanceled(CancellationToken{}));
    EXPECT_TRUE(canceled.task().IsCanceled());
}

// ---------------------------------------------------------------- enumerations

TEST(TrackingEnumerations, EndpointNamesAndFixedValues) {
    // The numbers are pinned because they are not consecutive: 1 has no name. For such a value
    // EndpointName falls back to its decimal digits, here "1".
    EXPECT_EQ(int(ETrackingEndpoint::AMPLITUDE), 0);
    EXPECT_EQ(int(ETrackingEndpoint::FIREBASE), 2);
    EXPECT_EQ(int(ETrackingEndpoint::ADJUST), 3);
    EXPECT_EQ(EndpointName(ETrackingEndpoint::ADJUST), "ADJUST");
    EXPECT_EQ(EndpointName(ETrackingEndpoint(1)), "1");
}

TEST(TrackingEnumerations, ProgressionEventParseFollowsTheStandardEnumerationParse) {
    // An empty `value` means that the parse must be refused.
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Names separated by commas are combined bit by bit: 3005 | 3020 is 3069, a number that none
    // of the three names has. Blanks around a name are ignored, one unknown name refuses the whole
    // text, and digits followed by letters are not read as a number.
    const Case cases[] = {
        {"D3PROGRESSION_TOP_5", 3005},
        {"D3PROGRESSION_TOP_20", 3020},
        {"D3PROGRESSION_TOP_50", 3050},
        {" D3PROGRESSION_TOP_50 ", 3050},
        {"d3progression_top_5", std::nullopt},  // case-sensitive
        {"3020", 3020},
        {"42", 42},                             // any integer parses
        {"-7", -7},
        {"D3PROGRESSION_TOP_5, D3PROGRESSION_TOP_20", 3005 | 3020},
        {"D3PROGRESSION_TOP_5,NOPE", std::nullopt},
        {"INSTALL_PARAMETERS_RECEIVED", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
    };
    // The text is added to the failure message, as the loop would otherwise not show which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(ParseProgressionEvent(c.text), c.value) << c.text;
    EXPECT_EQ(ProgressionEventName(EProgressionEvent::D3PROGRESSION_TOP_20), "D3PROGRESSION_TOP_20");
}

// ---------------------------------------------------------------- date stamps and time

TEST(DateStamps, BinaryFormIsUtcTicksSinceYearOneWithBit62) {
    DateTime epoch = DateTime::FromTimePoint(system_clock::time_point{});
    // A tick is 100 ns, so a day has 864,000,000,000 of them; the 719,162 days from 0001-01-01 to
    // 1970-01-01 give exactly this number.
    EXPECT_EQ(epoch.Ticks(), 621355968000000000);
    // Bit 62 lies above the largest tick count, so the marker and the ticks do not overlap and can
    // be separated again when reading. Here the result is 5233041986427387904.
    EXPECT_EQ(epoch.ToBinary(), 621355968000000000 | (int64_t(1) << 62));
    EXPECT_EQ(DateTime::FromBinary(epoch.ToBinary()), epoch);
    // A stamp written with the local-time kind (bit 63) still reads as its ticks.
    EXPECT_EQ(DateTime::FromBinary(int64_t(uint64_t(epoch.Ticks()) | (uint64_t(1) << 63))).Ticks(), epoch.Ticks());
    // Zero is accepted as a stamp and reads as the first instant of year 1, with no error.
    EXPECT_EQ(DateTime::FromBinary(0).Ticks(), 0);
    EXPECT_EQ(DateTime::FromBinary(0).Year(), 1);
    // The low 62 bits are all set, which gives 4611686018427387903, beyond the last tick of year
    // 9999. Reading must limit it instead of producing an impossible date.
    EXPECT_EQ(DateTime::FromBinary(0x3FFF'FFFF'FFFF'FFFF).Ticks(), DateTime::MAX_TICKS);  // clamped

    DateTime t = DateTime::FromTimePoint(sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{58});
    EXPECT_EQ(t.Year(), 2024);
    // The day of the year counts from 1: 31 days of January plus 29 make 60. The year ends below,
    // 365 and 366, check the same rule with and without a leap day.
    EXPECT_EQ(t.DayOfYear(), 60);
    // Weekdays count from Sunday as 0, so Thursday is 4 and the Monday below is 1.
    EXPECT_EQ(t.DayOfWeek(), 4);  // Thursday
    EXPECT_EQ(t.ToDateText(), "2024-02-29");
    EXPECT_EQ(t.ToGeneralText(), "2024-02-29 23:59:58");
    EXPECT_EQ(DateTime::FromTimePoint(sys_days{year{2023} / 12 / 31}).DayOfYear(), 365);
    EXPECT_EQ(DateTime::FromTimePoint(sys_days{year{2024} / 12 / 31}).DayOfYear(), 366);
    EXPECT_EQ(DateTime::FromTicks(0).DayOfWeek(), 1);  // 0001-01-01, a Monday
}

TEST_F(CoreFixture, TimeProviders) {
    DateTime fixed = DateTime::FromTimePoint(sys_days{year{2020} / 5 / 17});
    CustomTimeProvider custom(fixed);
    // Moves the runtime's clock to show that the custom provider does not follow it. It is read
    // twice because reading must not advance it either.
    rt.AdvanceUtc(hours{5});
    EXPECT_EQ(custom.time(), fixed);
    EXPECT_EQ(custom.time(), fixed);

    UtcNowProvider& now = UtcNowProvider::instance();
    EXPECT_EQ(&now, &UtcNowProvider::instance());
    DateTime first = now.time();
    EXPECT_EQ(first, DateTime::FromTimePoint(rt.UtcNow()));
    rt.AdvanceUtc(seconds{3});
    // The provider reads the runtime's clock, not the machine's, so the difference is exactly
    // three seconds however long the test takes.
    EXPECT_EQ((now.time() - first).TotalSeconds(), 3.0);
}

// ---------------------------------------------------------------- records and their loader

TEST_F(CoreFixture, EmptyEntryGivesANewSavedRecordWithOneNoticeAndNoError) {
    auto record = UserDataLoader::Load<TestUserData>("Test_Key");
    EXPECT_EQ(record->label, "fresh");
    EXPECT_EQ(record->storeKey, "Test_Key");
    // The test has not called Save, so Load itself writes the new record. It does so after
    // InitializeUserData, as the label "fresh" is in the stored text.
    EXPECT_EQ(store.GetString("Test_Key"), R"({"storeKey":"Test_Key","label":"fresh","counter":0})");
    EXPECT_EQ(CountLines(rt, "Creating new user (Test_Key)\n"), 1);
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());
}

TEST_F(CoreFixture, StoredRecordIsReadMemberByMember) {
    store.SetString("Test_Key", R"({"storeKey":"Test_Key","label":"kept"})");  // counter absent
    auto record = UserDataLoader::Load<TestUserData>("Test_Key");
    EXPECT_EQ(record->label, "kept");
    // A member missing from the text keeps the field's initial value and does not count as damage,
    // so fields can be added to a record without losing old entries.
    EXPECT_EQ(record->counter, 0);
    EXPECT_TRUE(rt.Log().Captured().empty());
}

TEST_F(CoreFixture, BrokenStoredRecordsAreReplacedAndLogged) {
    struct Case {
        const char* stored;
        const char* error;
    };
    // The first six fail while being read: bad syntax, a root that is no object, a wrong type, and
    // 4294967296, which is 2^32 and would turn into 0 if cut to 32 bits. The last one reads well
    // but is refused by IsValid, hence its other message.
    const Case cases[] = {
        {"not json", "Old user, but serialization failed!"},
        {"null", "Old user, but serialization failed!"},
        {"[1,2]", "Old user, but serialization failed!"},
        {R"({"storeKey":"Test_Key","counter":"seven"})", "Old user, but serialization failed!"},
        {R"({"storeKey":"Test_Key","counter":4294967296})", "Old user, but serialization failed!"},
        {R"({"storeKey":"Test_Key","label":"invalid"})", "Old user, but data is not valid!\nuserData: "},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the counts of one error and one notice below would include
        // those of the cases before.
        rt.Log().ClearCaptured();
        store.SetString("Test_Key", c.stored);
        auto record = UserDataLoader::Load<TestUserData>("Test_Key");
        EXPECT_EQ(record->label, "fresh") << c.stored;
        auto errors = Lines(rt, LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.stored;
        // rfind with position 0 tests for a prefix, so whatever detail follows the message is left
        // open.
        EXPECT_EQ(errors[0].rfind(Tagged(c.error), 0), 0u) << errors[0];
        EXPECT_EQ(CountLines(rt, "Creating new user"), 1);
        EXPECT_EQ(store.GetString("Test_Key"), R"({"storeKey":"Test_Key","label":"fresh","counter":0})");
    }
    // The invalid record's text form follows the message.
    store.SetString("Test_Key", R"({"storeKey":"Test_Key","label":"invalid"})");
    // The loop's last case logged this same kind of message, so without clearing, the check could
    // pass on that old entry. The store had to be set again because Load had replaced the invalid
    // text.
    rt.Log().ClearCaptured();
    UserDataLoader::Load<TestUserData>("Test_Key");
    // The counter appears although the stored text had none: the message shows the record as read,
    // not the raw entry.
    EXPECT_TRUE(rt.LogContains(R"(userData: {"storeKey":"Test_Key","label":"invalid","counter":0})"));
}

TEST_F(CoreFixture, ALoadedRecordSavesUnderTheKeyItCameFrom) {
    // Text copied from another entry names that entry; saving must not go there.
    store.SetString("Test_Key", R"({"storeKey":"Somewhere_Else","label":"kept","counter":2})");
    auto record = UserDataLoader::Load<TestUserData>("Test_Key");
    record->counter = 3;
    // Save writes to the entry named by the record's storeKey, so Load has to put the requested
    // key over the one found in the text.
    record->Save();
    EXPECT_FALSE(store.HasKey("Somewhere_Else"));
    EXPECT_EQ(store.GetString("Test_Key"), R"({"storeKey":"Test_Key","label":"kept","counter":3})");
}

TEST(RecordText, TextsAreEscapedAndInvalidUtf8IsReplaced) {
    TestUserData record;
    record.storeKey = "k";
    // The 26 bytes mix a quote, a backslash, control characters, a valid two-byte character and
    // the byte FF, which cannot occur in UTF-8.
    record.label = std::string("q\"uote\\ \n\t\x01 caf\xC3\xA9 bad\xFF end", 26);
    std::string json = record.ToJson();
    EXPECT_EQ(json, "{\"storeKey\":\"k\",\"label\":\"q\\\"uote\\\\ \\n\\t\\u0001 caf\xC3\xA9 bad\xEF\xBF\xBD end\",\"counter\":0}");
    TestUserData back;
    std::string error;
    ASSERT_TRUE(ReadRecordText(json, back, error)) << error;
    // The valid character survives, but FF has become the three-byte replacement character, so the
    // text read back has 28 bytes and differs from the original label.
    EXPECT_EQ(back.label, "q\"uote\\ \n\t\x01 caf\xC3\xA9 bad\xEF\xBF\xBD end");
}

// ---------------------------------------------------------------- trackers

TEST_F(CoreFixture, TrackerLoadsItsRecordOnceAndKeepsAReplacement) {
    // The tracker exists before its entry is written and still finds "one", so the record is
    // loaded at first use and not on construction.
    TestTracker tracker;
    store.SetString("Test_Tracker_Data", R"({"storeKey":"Test_Tracker_Data","label":"one"})");
    EXPECT_EQ(tracker.Record().label, "one");
    store.SetString("Test_Tracker_Data", R"({"storeKey":"Test_Tracker_Data","label":"two"})");
    EXPECT_EQ(tracker.Record().label, "one");  // not read again
    EXPECT_EQ(&tracker.GetUserData(), &tracker.Record());

    auto replacement = std::make_shared<TestUserData>();
    replacement->label = "mine";
    tracker.Replace(replacement);
    EXPECT_EQ(&tracker.Record(), replacement.get());
    // Replacing the record leaves the store alone: the entry still has the text written before,
    // not the label "mine".
    EXPECT_EQ(store.GetString("Test_Tracker_Data"), R"({"storeKey":"Test_Tracker_Data","label":"two"})");
}

TEST_F(CoreFixture, NoUserDataTrackerStoresOnlyItsKey) {
    SenderTracker tracker;
    ValueDictionary props;
    // Asking for the record is what loads it and so creates the store entry checked below. This
    // record adds no user properties.
    tracker.GetUserData().Populate(props);
    EXPECT_TRUE(props.Empty());
    EXPECT_EQ(store.GetString("NO_USER_DATA"), R"({"storeKey":"NO_USER_DATA"})");
    EXPECT_EQ(tracker.executionOrder(), 0);
    // INT_MIN is the lowest possible order, so another tracker can at most equal it.
    EXPECT_EQ(AnalyticsModuleTracker().executionOrder(), INT_MIN);
}

TEST_F(CoreFixture, NotificationsReachHandlersInRegistrationOrderWithTheTrackersOwnMap) {
    TestTracker tracker;
    std::vector<std::string> order;
    const ValueDictionary* seen = nullptr;
    int first = AScriptableTracker<>::AddEventTrackedHandler(
        [&](std::string_view name, const ValueDictionary* data, ETrackingEndpoint) {
            order.push_back("first:" + std::string(name));
            seen = data;
        });
    int second = AScriptableTracker<>::AddEventTrackedHandler(
        [&](std::string_view name, const ValueDictionary*, ETrackingEndpoint) { order.push_back("second:" + std::string(name)); });
    tracker.SendWithScratch("E", {{"k", 1}});
    EXPECT_EQ(order, (std::vector<std::string>{"first:E", "second:E"}));
    // Compares addresses only. Handlers see the tracker's scratch map itself, which is why
    // EventCapture copies it.
    EXPECT_EQ(seen, &tracker.ScratchEventData());  // handed over, not copied

    AScriptableTracker<>::RemoveEventTrackedHandler(first);
    tracker.Send("F");
    EXPECT_EQ(order.back(), "second:F");
    // Two entries came from "E" and only one from "F", so the removed handler was not called
    // again.
    EXPECT_EQ(order.size(), 3u);
    AScriptableTracker<>::RemoveEventTrackedHandler(second);

    std::vector<std::tuple<std::string, int, float>> revenue;
    // Revenue has a handler list of its own, with its own Add and Remove; the event handlers above
    // do not hear it.
    int r = AScriptableTracker<>::AddRevenueTrackedHandler(
        [&](std::string_view item, int quantity, float price) { revenue.emplace_back(std::string(item), quantity, price); });
    tracker.SendRevenue("gems", 3, 4.99f);
    AScriptableTracker<>::RemoveRevenueTrackedHandler(r);
    ASSERT_EQ(revenue.size(), 1u);
    EXPECT_EQ(revenue[0], std::make_tuple(std::string("gems"), 3, 4.99f));
}

TEST_F(CoreFixture, ProgressionEventGoesToTheAttributionEndpointUnderItsName) {
    TestTracker tracker;
    EventCapture capture;
    ValueDictionary params{{"level", 12}};
    // No endpoint is passed; TrackProgressionEvent picks ADJUST by itself and uses the
    // enumerator's name as the event name.
    tracker.SendProgression(EProgressionEvent::D3PROGRESSION_TOP_50, &params);
    ASSERT_EQ(capture.events.size(), 1u);
    EXPECT_EQ(capture.events[0].name, "D3PROGRESSION_TOP_50");
    EXPECT_EQ(capture.events[0].endPoint, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(DataOf(capture.events[0]), params);
}

TEST_F(CoreFixture, EventsAndRevenueRaisedBeforeAnyoneListensWaitForTheHandOver) {
    TestTracker tracker;
    tracker.SendWithScratch("EARLY", {{"n", 1}});
    tracker.SendRevenue("coins", 1, 0.99f);
    tracker.Send("EARLIER_NULL");
    tracker.ScratchEventData().Clear();  // the held copy does not follow the tracker's map
    // Two events and one revenue are counted together, so both kinds are held in common when
    // nobody listens.
    EXPECT_EQ(AScriptableTracker<>::HeldCount(), 3u);

    // Registering does not deliver: a module registers before it can take events.
    std::vector<std::string> order;
    EventCapture capture;
    int id = AScriptableTracker<>::AddRevenueTrackedHandler(
        [&](std::string_view item, int, float) { order.push_back("revenue:" + std::string(item)); });
    int eventOrder = AScriptableTracker<>::AddEventTrackedHandler(
        [&](std::string_view name, const ValueDictionary*, ETrackingEndpoint) { order.push_back(std::string(name)); });
    EXPECT_TRUE(capture.events.empty());
    EXPECT_TRUE(order.empty());

    AScriptableTracker<>::HandOverHeld();
    // The revenue comes between the two events, so the order of raising is kept across both kinds
    // and not just within one.
    EXPECT_EQ(order, (std::vector<std::string>{"EARLY", "revenue:coins", "EARLIER_NULL"}));  // as raised
    ASSERT_EQ(capture.Names(), (std::vector<std::string>{"EARLY", "EARLIER_NULL"}));
    EXPECT_EQ(DataOf(capture.events[0]), (ValueDictionary{{"n", 1}}));
    // The missing data is still missing after being held and has not turned into an empty
    // dictionary.
    EXPECT_FALSE(capture.events[1].data.has_value());
    EXPECT_EQ(AScriptableTracker<>::HeldCount(), 0u);

    AScriptableTracker<>::HandOverHeld();  // handed over once
    EXPECT_EQ(order.size(), 3u);
    AScriptableTracker<>::RemoveRevenueTrackedHandler(id);
    AScriptableTracker<>::RemoveEventTrackedHandler(eventOrder);
}

TEST_F(CoreFixture, AHandOverWithNobodyListeningKeepsTheItems) {
    TestTracker tracker;
    tracker.Send("FIRST");
    tracker.SendRevenue("coins", 2, 1.5f);
    AScriptableTracker<>::HandOverHeld();
    // With no handler registered the hand-over must drop nothing, so both items are still there
    // for a later call.
    EXPECT_EQ(AScriptableTracker<>::HeldCount(), 2u);
    EventCapture capture;
    // Only an event handler exists now. The event is delivered and leaves, while the revenue stays
    // held for a later call.
    AScriptableTracker<>::HandOverHeld();
    EXPECT_EQ(capture.Names(), std::vector<std::string>{"FIRST"});
    EXPECT_EQ(AScriptableTracker<>::HeldCount(), 1u) << "the revenue still has nobody to hear it";
}

TEST_F(CoreFixture, HandlersAreMainThreadOnlyAndAWorkerGetsAClearError) {
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    // No handler with id 1 has been registered, yet the Remove calls must fail too: the thread is
    // checked whether or not the id exists.
    const Case cases[] = {
        {"AddEventTrackedHandler",
         [] { AScriptableTracker<>::AddEventTrackedHandler([](std::string_view, const ValueDictionary*, ETrackingEndpoint) {}); }},
        {"RemoveEventTrackedHandler", [] { AScriptableTracker<>::RemoveEventTrackedHandler(1); }},
        {"AddRevenueTrackedHandler",
         [] { AScriptableTracker<>::AddRevenueTrackedHandler([](std::string_view, int, float) {}); }},
        {"RemoveRevenueTrackedHandler", [] { AScriptableTracker<>::RemoveRevenueTrackedHandler(1); }},
    };
    for (const Case& c : cases) {
        std::string error;
        // The exception has to be caught inside the worker, since one that leaves a thread's
        // function ends the whole process. If nothing is thrown, `error` stays empty and the
        // checks below fail.
        std::thread worker([&] {
            try {
                c.call();
            } catch (const std::logic_error& e) {
                error = e.what();
            }
        });
        // The join must come before `error` is read, as the worker writes it without a lock.
        worker.join();
        EXPECT_THAT(error, ::testing::HasSubstr(std::string("AScriptableTracker::") + c.operation));
        EXPECT_THAT(error, ::testing::HasSubstr("must be called on the main thread"));
    }
}

// ---------------------------------------------------------------- JSON list

TEST_F(CoreFixture, JsonListRoundTripAndEmptyForms) {
    std::vector<std::string> list{"a", "b\"c"};
    EXPECT_EQ(JsonListUtility::ToJson(list, false), R"({"list":["a","b\"c"]})");
    EXPECT_EQ(JsonListUtility::ToJson(list, true), "{\n    \"list\": [\n        \"a\",\n        \"b\\\"c\"\n    ]\n}");
    EXPECT_EQ(JsonListUtility::FromJson<std::string>(JsonListUtility::ToJson(list, true)), list);
    // An object without "list" counts as an empty list and logs nothing, unlike the broken texts
    // below.
    EXPECT_TRUE(JsonListUtility::FromJson<std::string>("{}").empty());
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());
    // Empty text, a root that is no object, elements of the wrong type, a "list" that is no array,
    // and bad syntax. Each gives an empty result and a single error, even where two elements are
    // wrong.
    for (const char* broken : {"", "[]", "{\"list\": [1, 2]}", "{\"list\": 5}", "{oops"}) {
        rt.Log().ClearCaptured();
        EXPECT_TRUE(JsonListUtility::FromJson<std::string>(broken).empty()) << broken;
        EXPECT_EQ(Lines(rt, LogLevel::Error).size(), 1u) << broken;
    }
}

}  // namespace
}  // namespace AnalyticsTesting
