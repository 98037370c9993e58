/*
 * Checks how the advertising identifier providers get, judge and remember an identifier, and when
 * tracking permission is requested. A request first looks at the value cached in the settings
 * store; if that is not valid, the platform is asked and its answer is cached in turn. Fakes for
 * the Android source, the iOS device and the native permission functions are installed in the
 * test's runtime before a provider is used. Answers may arrive later or from another thread, so
 * the tests step the runtime until the returned task completes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "modules/consent/GAID.h"
#include "modules/consent/IDFA.h"
#include "modules/consent/IosDevice.h"
#include "modules/consent/UnsupportedAdId.h"
#include "modules/consent/Version.h"
#include "platform/device/AdvertisingId.h"
#include "platform/device/FakeAdvertisingIdSource.h"
#include "platform/device/FakeTrackingAuthorization.h"
#include "platform/device/TrackingAuthorization.h"
#include "platform/store/StoreService.h"
#include "tests/modules/consent/ConsentTestSupport.h"

namespace QModules::UserConsent {
namespace {

using ConsentTesting::Lines;
using ConsentTesting::StepUntil;
using ConsentTesting::TAG;
using Engine::FakeAdvertisingIdSource;
using Engine::LogLevel;

const std::string INVALID_ID(AAdvertisingIdentifier::INVALID);
// Tests write and read this entry directly, so it must stay equal to the key the providers use.
constexpr const char* CACHE_KEY = "CACHED ADVERTISING IDENTIFIER";
constexpr const char* DEVICE_ID = "38400000-8cf0-11bd-b23e-10b96e40000d";

struct AdvertisingIdFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();

    // The reply holds the identifier, whether tracking is allowed and an error text, where an
    // empty text means success. Ownership moves to the runtime's service, so the reference is
    // taken before the move and serves to count requests afterwards.
    FakeAdvertisingIdSource& InstallSource(FakeAdvertisingIdSource::Reply reply,
                                           FakeAdvertisingIdSource::Mode mode = FakeAdvertisingIdSource::Mode::Inline) {
        auto source = std::make_unique<FakeAdvertisingIdSource>(std::move(reply), mode, std::chrono::milliseconds(20));
        auto& ref = *source;
        rt->Static<Engine::AdvertisingId>().SetSource(std::move(source));
        return ref;
    }

    // Steps the runtime until the answer is there. An ASSERT cannot be used in a function that
    // returns a value, so an unfinished task yields a marker text and its result is never read.
    std::string Get(AAdvertisingIdentifier& provider) {
        auto task = provider.GetAsync();
        EXPECT_TRUE(StepUntil(rt, [&] { return task.IsCompleted(); }));
        return task.IsCompleted() ? task.Result() : std::string("<pending>");
    }
};

TEST(AdvertisingIdentifierIsValid, RejectsEmptyBlankAndTheInvalidIdentifier) {
    // A text is refused if it consists of white space alone or equals the invalid identifier
    // exactly. Nothing is trimmed before comparing, and one other character is enough to make a
    // text valid, so "abc" passes without looking like an identifier.
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {" ", false},
        {"\t\r\n ", false},
        {"\v\f", false},
        // Unicode white space is blank too (UTF-8).
        {"\u00A0", false},              // no-break space
        {"\u2003", false},              // em space
        {"\u3000", false},              // ideographic space
        {"\u2028", false},              // line separator
        {"\u2029", false},              // paragraph separator
        {"\u0085", false},              // next line
        {"\u1680", false},              // ogham space mark
        {"\u2000\u200A", false},        // en quad, hair space
        {"\u202F\u205F", false},        // narrow no-break, medium mathematical space
        {" \u00A0\t\u3000 ", false},    // mixed with ASCII blanks
        {"\u200B", true},               // zero width space is not white space
        {"\uFEFF", true},               // nor is the byte-order mark
        {"\u00A0a\u00A0", true},
        {"00000000-0000-0000-0000-000000000000", false},
        {DEVICE_ID, true},
        {"abc", true},
        {" 00000000-0000-0000-0000-000000000000", true},  // only the exact text stands for "none"
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(AAdvertisingIdentifier::IsValid(text), valid) << '"' << text << '"';
}

TEST_F(AdvertisingIdFixture, FirstStartAsksThePlatformAndCachesAValidIdentifier) {
    auto& source = InstallSource({DEVICE_ID, true, ""});
    GAID first;
    EXPECT_EQ(Get(first), DEVICE_ID);
    EXPECT_EQ(store.GetString(CACHE_KEY), DEVICE_ID);
    EXPECT_EQ(source.Requests(), 1);

    // A second provider stands for the next start of the game. It shares nothing with the first
    // but the store, so its answer must come from the cached entry.
    GAID nextStart;
    EXPECT_EQ(Get(nextStart), DEVICE_ID);
    EXPECT_EQ(source.Requests(), 1) << "a valid cached identifier is used without asking the platform";
}

TEST_F(AdvertisingIdFixture, ValidCachedIdentifierIsNeverRefreshed) {
    // The cached text differs from what the source would report, which shows where the answer came
    // from.
    store.SetString(CACHE_KEY, "cached-identifier");
    auto& source = InstallSource({DEVICE_ID, true, ""});
    GAID provider;
    EXPECT_EQ(Get(provider), "cached-identifier");
    EXPECT_EQ(source.Requests(), 0);
}

TEST_F(AdvertisingIdFixture, InvalidOrBlankCacheAsksThePlatformAgain) {
    for (const char* cached : {"00000000-0000-0000-0000-000000000000", "   ", ""}) {
        store.SetString(CACHE_KEY, cached);
        // A new source is installed on each turn, so its request count starts from zero and must
        // be exactly one.
        auto& source = InstallSource({DEVICE_ID, true, ""});
        GAID provider;
        EXPECT_EQ(Get(provider), DEVICE_ID) << '"' << cached << '"';
        EXPECT_EQ(source.Requests(), 1);
        EXPECT_EQ(store.GetString(CACHE_KEY), DEVICE_ID);
    }
}

TEST_F(AdvertisingIdFixture, LimitedAdTrackingYieldsInvalidWhichIsCachedAndAskedAgain) {
    // The platform does report a usable identifier here, but with tracking refused it is dropped
    // and must reach neither the caller nor the cache.
    auto& source = InstallSource({DEVICE_ID, false, ""});
    GAID provider;
    EXPECT_EQ(Get(provider), INVALID_ID);
    EXPECT_TRUE(store.HasKey(CACHE_KEY));
    EXPECT_EQ(store.GetString(CACHE_KEY), INVALID_ID);
    EXPECT_EQ(Get(provider), INVALID_ID);
    // The invalid identifier is stored but does not count as a valid cache entry, so the second
    // Get asks again. A user who later allows tracking is therefore noticed.
    EXPECT_EQ(source.Requests(), 2);
    EXPECT_TRUE(provider.isTrackingAllowed()) << "the Android provider always reports tracking allowed";
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());
}

TEST_F(AdvertisingIdFixture, InvalidIdentifierFromThePlatformYieldsInvalid) {
    for (const char* reported : {"", "  ", "00000000-0000-0000-0000-000000000000"}) {
        InstallSource({reported, true, ""});
        GAID provider;
        // Whatever form the unusable answer takes, callers receive the one invalid identifier and
        // not the blank text itself.
        EXPECT_EQ(Get(provider), INVALID_ID) << '"' << reported << '"';
    }
}

TEST_F(AdvertisingIdFixture, UnsupportedPlatformYieldsInvalidAtOnceWithoutALogLine) {
    GAID provider;  // the desktop layer: no identifier request
    auto task = provider.GetAsync();
    // The runtime has not been stepped, so completion here means the answer was given within the
    // call.
    ASSERT_TRUE(task.IsCompleted()) << "an unsupported request answers at once";
    EXPECT_EQ(task.Result(), INVALID_ID);
    EXPECT_EQ(store.GetString(CACHE_KEY), INVALID_ID);
    EXPECT_TRUE(rt.Log().Captured().empty());
}

TEST_F(AdvertisingIdFixture, PlatformErrorIsLoggedAndYieldsInvalid) {
    // The identifier and the tracking flag are both good, yet a non-empty error text overrides
    // them.
    InstallSource({DEVICE_ID, true, "E"});
    GAID provider;
    EXPECT_EQ(Get(provider), INVALID_ID);
    EXPECT_EQ(Lines(rt, LogLevel::Error), std::vector<std::string>{TAG + "Error while getting Advertising Identifier:\nE"});
}

// The coroutine keeps references to the provider and to both outputs, so the caller must keep them
// alive until the task completes. The thread is recorded after the await, which shows where the
// coroutine was resumed.
Engine::Task<void> GetAndRecordThread(AAdvertisingIdentifier& provider, std::string& value, std::thread::id& thread) {
    value = co_await provider.GetAsync();
    thread = std::this_thread::get_id();
}

TEST_F(AdvertisingIdFixture, AnswerFromAnotherThreadIsTakenOnTheMainThread) {
    auto& source = InstallSource({DEVICE_ID, true, ""}, FakeAdvertisingIdSource::Mode::OtherThread);
    GAID provider;
    std::string value;
    std::thread::id resumedOn;
    auto task = GetAndRecordThread(provider, value, resumedOn);
    // The answer is taken over only while the runtime is stepped, so the task is still open here
    // however fast the other thread is.
    EXPECT_FALSE(task.IsCompleted());
    // The short sleep on each try gives the answering thread time to run, and the limit is raised
    // to 5000 because of it.
    ASSERT_TRUE(StepUntil(rt, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return task.IsCompleted();
    }, 5000));
    EXPECT_TRUE(source.AnsweredFromThread());
    EXPECT_EQ(value, DEVICE_ID);
    // Resuming on the stepping thread is what lets code after the await use the runtime without
    // locking.
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_EQ(store.GetString(CACHE_KEY), DEVICE_ID);
}

TEST_F(AdvertisingIdFixture, ErrorFromAnotherThreadReachesThisRuntimesLog) {
    InstallSource({"", false, "no play services"}, FakeAdvertisingIdSource::Mode::OtherThread);
    GAID provider;
    auto task = provider.GetAsync();
    // The failure also has to be carried over by stepping before it shows up in this runtime's
    // log.
    ASSERT_TRUE(StepUntil(rt, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return task.IsCompleted();
    }, 5000));
    EXPECT_EQ(task.Result(), INVALID_ID);
    EXPECT_EQ(Lines(rt, LogLevel::Error),
              std::vector<std::string>{TAG + "Error while getting Advertising Identifier:\nno play services"});
}

TEST_F(AdvertisingIdFixture, UnsupportedAdIdAlwaysAnswersInvalidWithoutTracking) {
    store.SetString(CACHE_KEY, "");
    UnsupportedAdId provider;
    EXPECT_FALSE(provider.isTrackingAllowed());
    // There is nobody to ask on such a platform, so the request must finish at once, or code
    // awaiting it would hang.
    EXPECT_TRUE(provider.RequestTrackingAuthorizationAsync().IsCompleted());
    auto task = provider.GetAsync();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), INVALID_ID);
}

// ---------------------------------------------------------------- IDFA

class ScriptedIosDevice : public IosDevice::IProvider {
public:
    // The values are fixed for the life of the object. To simulate a change on the device, a test
    // installs a new provider.
    ScriptedIosDevice(std::string version, bool trackingEnabled, std::string identifier)
        : m_version(std::move(version)), m_tracking(trackingEnabled), m_identifier(std::move(identifier)) {}
    std::string systemVersion() override { return m_version; }
    bool advertisingTrackingEnabled() override { return m_tracking; }
    std::string advertisingIdentifier() override { return m_identifier; }

private:
    std::string m_version;
    bool m_tracking;
    std::string m_identifier;
};

// These are the numbers iOS uses for its tracking status. The enum is unscoped so that its values
// pass as the plain int the fake expects.
enum Status { NOT_DETERMINED = 0, RESTRICTED = 1, DENIED = 2, AUTHORIZED = 3 };

struct IdfaFixture : AdvertisingIdFixture {
    // Null until SetDevice is called. The runtime's service owns the object, and each SetDevice
    // call points this at the newest fake.
    Engine::FakeTrackingAuthorization* native = nullptr;

    // Replaces the device values and the native permission functions together, so that no state
    // from an earlier case remains.
    void SetDevice(std::string version, bool trackingEnabled, std::string identifier, int status) {
        IosDevice::SetProvider(std::make_unique<ScriptedIosDevice>(version, trackingEnabled, identifier));
        auto functions = std::make_unique<Engine::FakeTrackingAuthorization>(status);
        native = functions.get();
        rt->Static<Engine::TrackingAuthorization>().SetFunctions(std::move(functions));
    }
};

TEST_F(IdfaFixture, TrackingPermissionFollowsTheFlagBeforeFourteenAndTheStatusFrom) {
    struct Case {
        const char* version;
        bool flag;
        int status;
        bool allowed;
    };
    // The flag and the status disagree in most rows, so each result shows which of the two was
    // used. On 13.7 the flag wins over a denial; on 14.0 the same pair gives false because the
    // status now decides.
    const Case cases[] = {
        {"13.7", true, DENIED, true},       {"13.7", false, AUTHORIZED, false}, {"14.0", true, DENIED, false},
        {"14.4", false, AUTHORIZED, true},  {"14.5.1", true, NOT_DETERMINED, false},
        {"15.0", true, RESTRICTED, false},  {"17.2", false, AUTHORIZED, true},
    };
    for (const auto& c : cases) {
        SetDevice(c.version, c.flag, "", c.status);
        IDFA idfa;
        EXPECT_EQ(idfa.isTrackingAllowed(), c.allowed) << c.version << " flag " << c.flag << " status " << c.status;
    }
}

TEST_F(IdfaFixture, BelowFourteenFiveTheRequestCompletesWithoutAPrompt) {
    // On 14.4 the status already decides the permission, but prompting starts only with 14.5. The
    // undetermined status therefore stays as it is, and the caller is not kept waiting.
    SetDevice("14.4", false, "", NOT_DETERMINED);
    IDFA idfa;
    EXPECT_TRUE(idfa.RequestTrackingAuthorizationAsync().IsCompleted());
    EXPECT_EQ(native->Prompts(), 0);
}

TEST_F(IdfaFixture, UndeterminedFromFourteenFivePromptsOnceAndCompletesOnTheReply) {
    SetDevice("14.5", false, "", NOT_DETERMINED);
    IDFA idfa;
    auto request = idfa.RequestTrackingAuthorizationAsync();
    // The prompt is raised inside the call itself, before the runtime has been stepped.
    EXPECT_EQ(native->Prompts(), 1);
    rt.Step(3);
    EXPECT_FALSE(request.IsCompleted()) << "waits for the user's answer";
    // The reply comes from another thread, as a native callback may. Joining at once means it has
    // been delivered before stepping begins, so the test does not depend on timing.
    std::thread([&] { native->Answer(AUTHORIZED); }).join();
    EXPECT_TRUE(StepUntil(rt, [&] { return request.IsCompleted(); }));
    EXPECT_EQ(native->Prompts(), 1);
    EXPECT_TRUE(idfa.isTrackingAllowed());
}

TEST_F(IdfaFixture, DeterminedStatusOrValidIdentifierNeedsNoPrompt) {
    SetDevice("16.0", false, "", DENIED);
    // The temporary provider is gone after this statement, which is fine because the request
    // completes within the call.
    EXPECT_TRUE(IDFA().RequestTrackingAuthorizationAsync().IsCompleted());
    // The status is undetermined on 16.0, which would normally prompt. The enabled flag with a
    // valid identifier makes the question needless.
    SetDevice("16.0", true, DEVICE_ID, NOT_DETERMINED);
    EXPECT_TRUE(IDFA().RequestTrackingAuthorizationAsync().IsCompleted()) << "tracking is already possible";
    EXPECT_EQ(native->Prompts(), 0);
}

TEST_F(IdfaFixture, OverlappingRequestsAllCompleteWhenTheUserAnswers) {
    SetDevice("15.0", false, "", NOT_DETERMINED);
    IDFA idfa;
    auto first = idfa.RequestTrackingAuthorizationAsync();
    auto second = idfa.RequestTrackingAuthorizationAsync();
    // Requests are not merged: each one raises its own native prompt. Answer returns how many
    // waiting callbacks it served, here both.
    EXPECT_EQ(native->Prompts(), 2);
    EXPECT_EQ(native->Answer(DENIED), 2);
    EXPECT_TRUE(StepUntil(rt, [&] { return first.IsCompleted() && second.IsCompleted(); }))
        << "an earlier request must not wait forever once a later one replaced it";
}

TEST_F(IdfaFixture, ReplyNotificationCompletesTheLatestRequest) {
    SetDevice("15.0", false, "", NOT_DETERMINED);
    IDFA idfa;
    auto request = idfa.RequestTrackingAuthorizationAsync();
    // This static notification completes the pending request without any native answer, so code
    // outside the provider can release the waiting caller.
    IDFA::OnTrackingAuthorizationReply();
    EXPECT_TRUE(StepUntil(rt, [&] { return request.IsCompleted(); }));
    native->Answer(AUTHORIZED);  // the native reply arriving afterwards changes nothing
    IDFA::OnTrackingAuthorizationReply();
    rt.Step();
    // Completing a request twice must not turn it into a failed one, so success is checked and not
    // mere completion.
    EXPECT_TRUE(request.IsCompletedSuccessfully());
}

TEST_F(IdfaFixture, IdentifierComesFromTheDeviceAndInvalidOnesAreAskedAgain) {
    SetDevice("16.0", true, DEVICE_ID, AUTHORIZED);
    IDFA idfa;
    EXPECT_EQ(Get(idfa), DEVICE_ID);
    EXPECT_EQ(store.GetString(CACHE_KEY), DEVICE_ID);

    // Without this the valid cached identifier would be returned and the new device never asked.
    store.DeleteKey(CACHE_KEY);
    SetDevice("16.0", false, "", DENIED);
    // An empty text from the device is passed on as it is, whereas the Android provider turns it
    // into the invalid identifier. Callers should test with IsValid rather than compare texts.
    EXPECT_EQ(Get(idfa), "") << "no identifier on the device";
    EXPECT_TRUE(store.HasKey(CACHE_KEY));
    SetDevice("16.0", true, DEVICE_ID, AUTHORIZED);
    EXPECT_EQ(Get(idfa), DEVICE_ID) << "an empty cached value is not valid, so the device is asked again";
}

TEST_F(AdvertisingIdFixture, DefaultIosDeviceMeansNoTrackingAndNoIdentifier) {
    // No device provider is installed, so this runs on the built-in default.
    IDFA idfa;
    EXPECT_FALSE(idfa.isTrackingAllowed());
    EXPECT_FALSE(AAdvertisingIdentifier::IsValid(Get(idfa)));
    EXPECT_TRUE(idfa.RequestTrackingAuthorizationAsync().IsCompleted());
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty()) << "below iOS 14 the native functions are never needed";
}

TEST_F(AdvertisingIdFixture, AbsentNativeFunctionsReadAsRestrictedAndAreReportedOnce) {
    // Only the device is replaced, so on version 15.0 the status has to come from native functions
    // that are not there. Restricted counts as determined, so the request finishes without a
    // prompt.
    IosDevice::SetProvider(std::make_unique<ScriptedIosDevice>("15.0", true, ""));
    IDFA idfa;
    EXPECT_FALSE(idfa.isTrackingAllowed());
    EXPECT_TRUE(idfa.RequestTrackingAuthorizationAsync().IsCompleted());
    EXPECT_FALSE(idfa.isTrackingAllowed());
    // Three calls needed the status, but the log holds a single line, so repeated queries do not
    // flood it.
    EXPECT_EQ(Lines(rt, LogLevel::Error).size(), 1u);
}

TEST_F(AdvertisingIdFixture, UnreadableSystemVersionReadsAsZeroAndIsLogged) {
    IosDevice::SetProvider(std::make_unique<ScriptedIosDevice>("fourteen", true, ""));
    // Version 0.0 lies below 14, so an unreadable version falls back to the oldest rule instead of
    // failing.
    EXPECT_EQ(IosDevice::systemVersion(), (Version{0, 0}));
    EXPECT_TRUE(IDFA().isTrackingAllowed()) << "version 0: the device's tracking flag decides";
    ASSERT_FALSE(Lines(rt, LogLevel::Error).empty());
    EXPECT_NE(Lines(rt, LogLevel::Error)[0].find("fourteen"), std::string::npos);
}

TEST(ConsentVersion, ParsesDottedVersionsAndOrdersThem) {
    // Two to four non-negative numbers separated by dots are accepted. A lone "14", a trailing dot
    // and a trailing blank are all refused.
    const std::pair<const char*, bool> parses[] = {
        {"14.5", true}, {"14.5.1", true}, {"1.2.3.4", true}, {"0.0", true}, {"14", false}, {"", false},
        {"a.b", false}, {"1.2.3.4.5", false}, {"-1.0", false}, {"14.", false}, {"14.5 ", false},
    };
    for (const auto& [text, ok] : parses) EXPECT_EQ(Version::Parse(text).has_value(), ok) << '"' << text << '"';

    // Dereferences without a check, so it may be used only with texts that parse.
    auto v = [](const char* text) { return *Version::Parse(text); };
    EXPECT_LE(v("14.5"), v("14.5"));
    EXPECT_LT(v("14.5"), v("14.5.1"));
    EXPECT_LT(v("14.5.1"), v("15.0"));
    EXPECT_LT(v("14.4"), IDFA::m_thresholdVersion);
    // A part that was not given ranks below 0, so equal-looking versions can differ. A threshold
    // should therefore be written with as few parts as possible, or "14.5" would fall below it.
    EXPECT_LT(v("14.5"), v("14.5.0")) << "a missing part sorts first";
    // Parts are compared as numbers. As text, "9.3" would sort after "10.0".
    EXPECT_LT(v("9.3"), v("10.0"));
    EXPECT_EQ(v("14.5.1").ToString(), "14.5.1");
}

}  // namespace
}  // namespace QModules::UserConsent
