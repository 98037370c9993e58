// The four service adapters over the fake SDKs: product analytics, social network, event
// analytics and attribution (hand-over from the SDK's thread, timeout, progression events,
// revenue and callback parameters), in working and inert forms.

#include <gtest/gtest.h>

#include <thread>

#include "modules/analytics/AdjustAdapter.h"
#include "modules/analytics/AmplitudeAdapter.h"
#include "modules/analytics/FacebookAdapter.h"
#include "modules/analytics/FirebaseAdapter.h"
#include "modules/analytics/InstallParameters.h"
#include "modules/analytics/core/JsonListUtility.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using Engine::LogLevel;
using namespace std::chrono_literals;

struct AdapterFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();
    AnalyticsModuleSettings settings;
    Engine::FakeProductAnalyticsSdk* amplitude = nullptr;
    Engine::FakeAttributionSdk* adjust = nullptr;
    Engine::FakeSocialSdk* social = nullptr;
    Engine::FakeEventAnalyticsSdk* firebase = nullptr;

    AdapterFixture() {
        auto& sdks = rt->Static<Engine::Sdks>();
        Engine::FakeSdkSet fakes = Engine::FakeSdkSet::InstallInto(sdks);
        amplitude = fakes.amplitude;
        adjust = fakes.adjust;
        social = fakes.social;
        firebase = fakes.firebase;
    }
    ~AdapterFixture() override { adjust->JoinThreads(); }
};

// ---------------------------------------------------------------- product analytics

TEST_F(AdapterFixture, AmplitudeInitialisesTheSharedClientWithNegatedTrackingOptions) {
    settings.amplitudeApiKey = "key-1";
    settings.enableAmplitudeLogs = true;
    settings.trackCarrier = true;  // every tracking setting on
    AmplitudeAdapterEnabled adapter(settings, std::nullopt);
    adapter.Initialize();
    EXPECT_EQ(amplitude->calls, (std::vector<std::string>{"SetLogging", "Init", "SetTrackingOptions"}));
    EXPECT_EQ(amplitude->apiKey, "key-1");
    EXPECT_EQ(amplitude->logging, true);
    Engine::TrackingOptions allOn{{"disableCity", false},    {"disableIPAddress", false}, {"disableIDFV", false},
                                  {"disableIDFA", false},    {"disableCountry", false},   {"disableCarrier", false},
                                  {"disableADID", false}};
    EXPECT_EQ(amplitude->trackingOptions, allOn);
    EXPECT_TRUE(rt.LogContains(Tagged("Initialize Amplitude")));

    settings.trackCity = false;
    AmplitudeAdapterEnabled(settings, std::nullopt).Initialize();
    for (const auto& [name, value] : amplitude->trackingOptions) EXPECT_EQ(value, name == "disableCity") << name;
}

TEST_F(AdapterFixture, AmplitudeUserIdOnlyWhenTheGameGaveOne) {
    struct Case {
        std::optional<std::string> id;
        std::optional<std::string> expected;
    };
    const Case cases[] = {{std::nullopt, std::nullopt}, {"", std::nullopt}, {"player-7", "player-7"}};
    for (const Case& c : cases) {
        amplitude->userId.reset();
        AmplitudeAdapterEnabled(settings, c.id).Initialize();
        EXPECT_EQ(amplitude->userId, c.expected) << c.id.value_or("null");
    }
}

TEST_F(AdapterFixture, AmplitudeEventsCarryOnlyTheirOwnUserProperties) {
    AmplitudeAdapterEnabled adapter(settings, std::nullopt);
    adapter.Initialize();
    ValueDictionary data1{{"a", 1}}, user1{{"u1", "x"}, {"shared", 1}};
    ValueDictionary data2{{"b", 2}}, user2{{"shared", 2}};
    adapter.TrackEvent("ONE", data1, user1, {});
    adapter.TrackEvent("TWO", data2, user2, {});
    ASSERT_EQ(amplitude->events.size(), 2u);
    EXPECT_EQ(amplitude->events[0].userProperties, user1);
    EXPECT_EQ(amplitude->events[1].userProperties, user2);
    EXPECT_EQ(amplitude->events[1].properties, data2);
    adapter.UploadEvents();
    EXPECT_EQ(amplitude->uploads, 1);
}

TEST_F(AdapterFixture, AmplitudeRevenueGoesToTheClientAndTheLog) {
    AmplitudeAdapterEnabled adapter(settings, std::nullopt);
    adapter.TrackRevenue("gem_pack", 2, 4.99f);  // before Initialize too
    ASSERT_EQ(amplitude->revenue.size(), 1u);
    EXPECT_EQ(amplitude->revenue[0].productId, "gem_pack");
    EXPECT_EQ(amplitude->revenue[0].quantity, 2);
    EXPECT_FLOAT_EQ(float(amplitude->revenue[0].price), 4.99f);
    EXPECT_TRUE(rt.LogContains(Tagged("TrackRevenue [gem_pack]:\nQuantity: 2\nPrice in USD: 4.99")));
}

TEST_F(AdapterFixture, InertFormsSaySoOnceAndThenStaySilent) {
    AmplitudeAdapterDisabled amplitudeOff;
    FacebookAdapterDisabled facebookOff;
    FirebaseAdapterDisabled firebaseOff;
    amplitudeOff.Initialize();
    facebookOff.Initialize();
    firebaseOff.Initialize();
    EXPECT_EQ(Lines(rt, LogLevel::Info),
              (std::vector<std::string>{Tagged("Skipping Amplitude Initialization"), Tagged("Skipping Facebook Initialization"),
                                        Tagged("Skipping Firebase Initialization")}));
    rt.Log().ClearCaptured();
    ValueDictionary d, u;
    amplitudeOff.TrackEvent("E", d, u, {});
    amplitudeOff.TrackRevenue("x", 1, 1);
    amplitudeOff.UploadEvents();
    facebookOff.SetCollectAdvertiserID(true);
    EXPECT_TRUE(rt.Log().Captured().empty());
    firebaseOff.TrackEvent("E1", d);
    firebaseOff.TrackEvent("E2", d);
    EXPECT_EQ(Lines(rt, LogLevel::Warning),
              (std::vector<std::string>{Tagged("Trying to log events to Firebase, but Firebase is disabled! :: Event: E1"),
                                        Tagged("Trying to log events to Firebase, but Firebase is disabled! :: Event: E2")}));
    EXPECT_TRUE(amplitude->calls.empty());
    EXPECT_TRUE(social->calls.empty());
}

// ---------------------------------------------------------------- social network

TEST_F(AdapterFixture, FacebookInitialisesWithTheFixedOptions) {
    settings.facebookAppId = "fb-42";
    FacebookAdapterEnabled adapter(settings);
    adapter.SetCollectAdvertiserID(false);
    adapter.Initialize();
    EXPECT_EQ(social->calls,
              (std::vector<std::string>{"SetAdvertiserIdCollectionEnabled", "SetAutoLogAppEventsEnabled", "Init"}));
    EXPECT_EQ(social->advertiserIdCollection, false);
    EXPECT_EQ(social->autoLogAppEvents, true);
    ASSERT_TRUE(social->options.has_value());
    const Engine::SocialInitOptions& o = *social->options;
    EXPECT_EQ(o.appId, "fb-42");
    EXPECT_FALSE(o.clientToken.has_value());
    EXPECT_TRUE(o.cookie && o.logging && o.status && o.frictionlessRequests);
    EXPECT_FALSE(o.xfbml);
    EXPECT_FALSE(o.authResponse.has_value());
    EXPECT_EQ(o.javascriptSdkLocale, "en_US");
    EXPECT_FALSE(o.onHideGame || o.onInitComplete);
    EXPECT_TRUE(rt.LogContains(Tagged("Initialize Facebook")));
}

// ---------------------------------------------------------------- event analytics

TEST_F(AdapterFixture, FirebaseNotesEventNamesAndSendsNothing) {
    FirebaseAdapterEnabled adapter;
    adapter.Initialize();
    ValueDictionary data{{"k", 1}};
    adapter.TrackEvent("A", data);
    adapter.TrackEvent("B", data);
    ASSERT_EQ(adapter.eventsToTrack().size(), 2u);
    EXPECT_EQ(adapter.eventsToTrack()[1].eventName, "B");
    EXPECT_TRUE(firebase->events.empty());
    EXPECT_TRUE(rt.LogContains(Tagged("Initialize Firebase")));
}

TEST_F(AdapterFixture, FirebaseParameterNameRule) {
    struct Case {
        std::string name;
        const char* reason;  // null: valid, nothing logged
    };
    const Case cases[] = {
        {"level_1", nullptr},
        {std::string(40, 'a'), nullptr},
        {"a-b", nullptr},
        {"1level", "First character (1) must match [a-zA-Z] rule"},
        {"_", "First character (_) must match [a-zA-Z] rule"},
        {std::string(41, 'a'), "Length has to be between 1 and 40"},
        {"", "Length has to be between 1 and 40"},
        {"-", "First character (-) must match [a-zA-Z] rule"},
    };
    for (const Case& c : cases) {
        rt.Log().ClearCaptured();
        FirebaseAdapterEnabled::ValidateFirebaseParamName(c.name);
        auto errors = Lines(rt, LogLevel::Error);
        if (!c.reason) {
            EXPECT_TRUE(errors.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(errors, std::vector<std::string>{c.name + " doesn't match Firebase Parameters rule!\n - " + c.reason})
            << c.name;
    }
}

// ---------------------------------------------------------------- attribution

struct AdjustFixture : AdapterFixture {
    AnalyticsModuleTracker tracker;
    std::shared_ptr<InstallParameters> installParameters = std::make_shared<InstallParameters>();
    std::vector<std::string> handed;  // adid of every attribution handed to the module
    std::vector<std::thread::id> handedOn;
    std::unique_ptr<AdjustAdapterEnabled> adapter;

    AdjustFixture() {
        settings.adjustAndroidAppToken = "app-token";
        settings.adjustEnvironment = Engine::AttributionEnvironment::Production;
        settings.adjustLogLevel = Engine::AttributionLogLevel::Warn;
        tracker.record();  // a new record: day 0
    }
    void Make() {
        adapter = std::make_unique<AdjustAdapterEnabled>(settings, tracker, [this](const Engine::Attribution& a) {
            handed.push_back(a.adid.value_or(""));
            handedOn.push_back(std::this_thread::get_id());
            installParameters->UpdateWithAdjustAttribution(a);
        });
    }
    void Start() {
        Make();
        adapter->Initialize(*installParameters);
    }
    static Engine::Attribution Attr(std::string adid) {
        Engine::Attribution a;
        a.adid = std::move(adid);
        a.network = "Organic";
        return a;
    }
    std::vector<std::string> SentTokens() {
        std::vector<std::string> tokens;
        for (const auto& e : adjust->events) tokens.push_back(e.eventToken);
        return tokens;
    }
};

TEST_F(AdjustFixture, InitialiseMakesTheReceiverAndStartsTheSdkWithTheFixedOptions) {
    Start();
    Engine::GameObject* receiver = rt->FindGameObject("Adjust");
    ASSERT_NE(receiver, nullptr);
    EXPECT_NE(receiver->GetComponent<Engine::AttributionReceiver>(), nullptr);
    EXPECT_EQ(receiver->SceneHandle(), Engine::DONT_DESTROY_ON_LOAD_SCENE);
    ASSERT_EQ(adjust->starts, 1);
    ASSERT_TRUE(adjust->config.has_value());
    const Engine::AttributionConfig& c = *adjust->config;
    EXPECT_EQ(c.appToken, "app-token");
    EXPECT_EQ(c.environment, Engine::AttributionEnvironment::Production);
    EXPECT_TRUE(c.allowSuppressLogLevel);
    EXPECT_EQ(c.logLevel, Engine::AttributionLogLevel::Warn);
    EXPECT_TRUE(c.sendInBackground);
    EXPECT_TRUE(c.eventBuffering);
    EXPECT_EQ(c.urlStrategy, "india");
    EXPECT_TRUE(c.needsCost);
    EXPECT_EQ(c.receiverObjectName, "Adjust");
    EXPECT_TRUE(bool(c.attributionChanged));
    EXPECT_TRUE(rt.LogContains(Tagged("Initialize Adjust")));
}

TEST_F(AdjustFixture, AttributionFromTheSdkThreadIsHandedOverOnTheMainThread) {
    Start();
    adjust->ReportFromThread(Attr("from-thread"), 20ms);
    ASSERT_TRUE(StepUntilWall(rt, [&] { return !handed.empty(); }));
    EXPECT_TRUE(adjust->DeliveredFromOtherThread());
    EXPECT_EQ(handed, std::vector<std::string>{"from-thread"});
    EXPECT_EQ(handedOn[0], std::this_thread::get_id());
    EXPECT_TRUE(installParameters->haveBeenReceived());

    // Every later change reaches the module too, in order.
    adjust->ReportFromThread(Attr("second"), 5ms);
    ASSERT_TRUE(StepUntilWall(rt, [&] { return handed.size() == 2; }));
    EXPECT_EQ(Last(handed, "handed attributions"), "second");
}

TEST_F(AdjustFixture, AttributionsArrivingTogetherAreAllHandedOverInOrder) {
    Start();
    adjust->ReportNow(Attr("one"));
    adjust->ReportNow(Attr("two"));  // before the first was handed over
    adjust->ReportNow(Attr("three"));
    ASSERT_TRUE(StepUntil(rt, [&] { return handed.size() >= 3; }));
    EXPECT_EQ(handed, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(AdjustFixture, AttributionBeforeTheTimeoutOpensTheGateAndTheLaterCheckChangesNothing) {
    Start();
    rt.StepSeconds(4);
    EXPECT_FALSE(installParameters->canBeSent());
    adjust->ReportNow(Attr("at-4s"));
    rt.Step();
    EXPECT_EQ(handed.size(), 1u);  // at once: no simulated delay
    EXPECT_TRUE(installParameters->canBeSent());
    rt.StepSeconds(7);
    EXPECT_TRUE(installParameters->haveBeenReceived());
    EXPECT_FALSE(rt.LogContains("No install parameters"));
}

TEST_F(AdjustFixture, NoAttributionEndsTheWaitAfterTheWholeSeconds) {
    settings.maxWaitForInstallParameters = 10.9f;  // waits 10 s, not 10.9
    Start();
    rt.StepSeconds(9.95f, 0.05f);
    EXPECT_FALSE(installParameters->canBeSent());
    rt.StepSeconds(0.1f, 0.05f);
    EXPECT_TRUE(installParameters->canBeSent());
    EXPECT_FALSE(installParameters->haveBeenReceived());
    EXPECT_TRUE(rt.LogContains(Tagged("No install parameters after 10 s: events are sent without them")));

    // A late attribution is still handed over and processed.
    adjust->ReportNow(Attr("late"));
    EXPECT_TRUE(StepUntil(rt, [&] { return installParameters->haveBeenReceived(); }));
}

TEST_F(AdjustFixture, SimulatedDelayHoldsTheHandOver) {
    settings.simulateDelayForInstallParameters = 2.5f;
    Start();
    adjust->ReportNow(Attr("delayed"));
    rt.StepSeconds(2.45f, 0.05f);
    EXPECT_TRUE(handed.empty());
    rt.StepSeconds(0.1f, 0.05f);
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(AdjustFixture, AZeroWaitTimesOutAtOnce) {
    settings.maxWaitForInstallParameters = 0.5f;
    Start();
    EXPECT_TRUE(installParameters->canBeSent());
}

TEST_F(AdjustFixture, RoutinesStopWhenTheAdapterIsGone) {
    Start();
    auto callback = Require(adjust->config, "the attribution SDK's configuration").attributionChanged;
    adapter.reset();
    callback(Attr("after"));  // the SDK may still call: nothing breaks
    rt.StepSeconds(11);
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(installParameters->canBeSent());
}

TEST_F(AdjustFixture, TheHandOverLoopEndsWithTheAdapterInsteadOfWaitingForTheRuntimesEnd) {
    settings.maxWaitForInstallParameters = 1000;  // the timeout's wait outlasts the steps below
    Start();
    const size_t waiting = rt->Dispatcher().SuspendedCount();  // the hand-over loop and the timeout
    adapter.reset();
    EXPECT_TRUE(StepUntil(rt, [&] { return rt->Dispatcher().SuspendedCount() == waiting - 1; }))
        << "the loop's wait is ended, so its frame and the mailbox are freed";
}

TEST_F(AdjustFixture, ProgressionEventsGoOutOncePerInstallInTheFirstDays) {
    Make();
    ValueDictionary none;
    tracker.record().daysAfterInstall = 2;
    adapter->TrackEvent("D3PROGRESSION_TOP_5", none);
    adapter->TrackEvent("D3PROGRESSION_TOP_5", none);
    EXPECT_EQ(SentTokens(), std::vector<std::string>{"D3PROGRESSION_TOP_5"});
    EXPECT_EQ(store.GetString("PROGRESSION_EVENTS_TRACKED_KEY"), R"({"list":["D3PROGRESSION_TOP_5"]})");

    Make();  // a restart reads the list back
    adapter->TrackEvent("D3PROGRESSION_TOP_5", none);
    EXPECT_EQ(adjust->events.size(), 1u);

    tracker.record().daysAfterInstall = 3;
    adapter->TrackEvent("D3PROGRESSION_TOP_20", none);
    tracker.record().daysAfterInstall = 4;
    adapter->TrackEvent("D3PROGRESSION_TOP_50", none);
    EXPECT_EQ(SentTokens(), (std::vector<std::string>{"D3PROGRESSION_TOP_5", "D3PROGRESSION_TOP_20"}));
    EXPECT_EQ(adapter->progressionEventsTracked(),
              (std::vector<std::string>{"D3PROGRESSION_TOP_5", "D3PROGRESSION_TOP_20"}));

    tracker.record().daysAfterInstall = 40;
    adapter->TrackEvent("PURCHASE", none);
    adapter->TrackEvent("PURCHASE", none);
    EXPECT_EQ(adjust->events.size(), 4u);  // other events: any day, any number of times
}

TEST_F(AdjustFixture, RevenueEntriesBecomeTheEventsRevenue) {
    Make();
    ValueDictionary params{{"price", 1.99}, {"currency", "USD"}, {"transactionId", "tx-9"}, {"sku", "gems"}};
    adapter->TrackEvent("PURCHASE", params);
    ASSERT_EQ(adjust->events.size(), 1u);
    const Engine::AttributionEvent& e = adjust->events[0];
    EXPECT_EQ(e.eventToken, "PURCHASE");
    EXPECT_EQ(e.revenue, 1.99);
    EXPECT_EQ(e.currency, "USD");
    EXPECT_EQ(e.transactionId, "tx-9");
    EXPECT_EQ(e.callbackParameters, (std::vector<std::pair<std::string, std::string>>{{"sku", "gems"}}));
    EXPECT_EQ(params, (ValueDictionary{{"sku", "gems"}}));
}

TEST_F(AdjustFixture, RevenueRestoredFromThePendingQueueIsReadFromItsText) {
    Make();
    ValueDictionary params{{"price", "2.5"}, {"currency", "EUR"}, {"transactionId", "tx-1"}};
    adapter->TrackEvent("PURCHASE", params);
    ASSERT_EQ(adjust->events.size(), 1u);
    EXPECT_EQ(adjust->events[0].revenue, 2.5);
    EXPECT_TRUE(adjust->events[0].callbackParameters.empty());

    ValueDictionary broken{{"price", "free"}, {"currency", "EUR"}};
    adapter->TrackEvent("PURCHASE", broken);
    ASSERT_EQ(adjust->events.size(), 2u);
    EXPECT_FALSE(adjust->events[1].revenue.has_value());
    EXPECT_EQ(adjust->events[1].callbackParameters.size(), 2u);  // nothing of it is lost
    EXPECT_EQ(Lines(rt, LogLevel::Error), std::vector<std::string>{Tagged("Revenue of event 'PURCHASE' is not a number: free")});
}

TEST_F(AdjustFixture, CallbackParametersUseTheValuesTextForms) {
    Make();
    ValueDictionary params{{"n", 3}, {"none", nullptr}, {"flag", true}, {"x", 0.5}};
    adapter->TrackEvent("EVENT", params);
    ASSERT_EQ(adjust->events.size(), 1u);
    EXPECT_EQ(adjust->events[0].callbackParameters,
              (std::vector<std::pair<std::string, std::string>>{{"n", "3"}, {"none", "null"}, {"flag", "True"}, {"x", "0.5"}}));
}

TEST_F(AdjustFixture, DisabledAdapterOpensTheGateAtOnceAndSendsNothing) {
    rt.Log().ClearCaptured();
    AdjustAdapterDisabled off;
    off.Initialize(*installParameters);
    EXPECT_TRUE(installParameters->canBeSent());
    EXPECT_EQ(rt->FindGameObject("Adjust"), nullptr);
    ValueDictionary params;
    off.TrackEvent("EVENT", params);
    EXPECT_EQ(adjust->starts, 0);
    EXPECT_TRUE(adjust->events.empty());
    EXPECT_EQ(Lines(rt, LogLevel::Info), std::vector<std::string>{Tagged("Skipping Adjust Initialization")});
}

}  // namespace
}  // namespace AnalyticsTesting
