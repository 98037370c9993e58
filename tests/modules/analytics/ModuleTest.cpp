// The analytics module as a whole, over the fake SDKs and the real consent module: start-up to
// the running state, the session gate and the install-parameters gate and their order, routing
// by endpoint, user-data queries, pause, resume and quit, failures, and a second program run.

#include <gtest/gtest.h>

#include <filesystem>

#include "modules/analytics/AnalyticsStatics.h"
#include "modules/analytics/UserData_AnalyticsModule.h"
#include "modules/consent/AAdvertisingIdentifier.h"
#include "modules/consent/UserConsentModule.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using namespace std::chrono_literals;
using Engine::LogLevel;

// These tests drive the module through its harness and judge it by what the fake services
// received, and in which order. An event meets two gates: until a session is open it is held in
// memory, and until the install parameters arrive or time out it waits in the pending queue. Once
// both are open the queue gives up one event per frame, and an event goes out directly when that
// queue is empty. Settings fields have to be set before Start; setting enableAdjustAndroid to
// false removes the wait for install parameters. Tests that need a second program run open a new
// harness on the same store directory.
std::vector<std::string> AmplitudeNames(ModuleHarness& h) { return h.amplitude->EventNames(); }

struct ModuleFixture : ::testing::Test {
    // Held by pointer, and made afresh for each test, so no events, log lines or settings carry
    // over.
    std::unique_ptr<ModuleHarness> h = std::make_unique<ModuleHarness>();
};

// ---------------------------------------------------------------- start-up

TEST_F(ModuleFixture, FirstLaunchStartsTheSessionWaitsForInstallParametersThenRuns) {
    // The session tracker stands second in this list, yet it is expected at the front of
    // trackers() below: run order does not follow list order.
    h->settingsFields["trackers"] = Json::array({"Analytics/TestTracker", "Analytics/AnalyticsModuleTracker",
                                                 "User Consent/UserConsentTracker"});
    // The consent tracker is named in the list above, so its settings asset has to exist before
    // Start loads the trackers.
    h->assets.AddTextAsset("settings/User Consent/UserConsentTracker", R"({"type": "UserConsentTracker", "fields": {}})");
    Engine::Task<void> started = h->Start();

    // Waiting for install parameters: the session is open, the per-frame steps are off.
    ASSERT_TRUE(StepUntil(h->rt, [] { return AnalyticsModule::isInitialized(); }));
    AnalyticsModule& m = h->Module();
    EXPECT_EQ(m.GetGameObject().Name(), "__AnalyticsModule__");
    EXPECT_EQ(m.GetGameObject().SceneHandle(), Engine::DONT_DESTROY_ON_LOAD_SCENE);
    // The component stays disabled during the wait, and this is what keeps its per-frame work,
    // such as counting time and emptying the queue, from running.
    EXPECT_FALSE(m.IsEnabled());
    EXPECT_FALSE(started.IsCompleted());
    ASSERT_FALSE(m.trackers().empty());
    EXPECT_EQ(m.trackers().front(), &h->SessionTracker());  // the session tracker runs first
    // Opening the first session raised two events. They passed the session gate and stopped at the
    // install-parameters gate, which is why nothing has reached product analytics yet.
    EXPECT_EQ(m.pendingQueue().Count(), 2u);
    EXPECT_EQ(m.pendingQueue().At(0).eventName, "LAUNCH_FIRST_TIME");
    EXPECT_EQ(m.pendingQueue().At(1).eventName, "LAUNCH_SESSION_STARTED");
    EXPECT_TRUE(h->amplitude->events.empty());
    EXPECT_EQ(h->SessionTracker().record().idfa_gaid, ADVERTISING_ID);
    EXPECT_EQ(h->social->calls,
              (std::vector<std::string>{"SetAdvertiserIdCollectionEnabled", "SetAutoLogAppEventsEnabled", "Init"}));
    EXPECT_EQ(h->social->advertiserIdCollection, true);
    EXPECT_EQ(h->adjust->starts, 1);
    EXPECT_EQ(Last(h->Tracker().calls, "tracker calls"), "init");  // initialised after the session started
    // The count is 0 although two events are queued by now: the line describes the queue before
    // the session start added to it.
    EXPECT_TRUE(h->rt.LogContains(Tagged("Pending events? 0\nhave install parameters been received? False")));
    EXPECT_TRUE(h->rt.LogContains(Tagged("Getting Trackers")));
    // Adapters in their order; the attribution adapter last.
    auto info = Lines(h->rt, LogLevel::Info);
    // Gives the position of a line in the info log. A line that is not found gives info.size(),
    // which is greater than the position of any found line.
    auto at = [&](const std::string& line) { return std::find(info.begin(), info.end(), Tagged(line)) - info.begin(); };
    EXPECT_LT(at("Initialize Amplitude"), at("Initialize Facebook"));
    EXPECT_LT(at("Initialize Facebook"), at("Initialize Adjust"));

    // Time in game does not count while waiting.
    h->rt.StepSeconds(9.9f);
    EXPECT_EQ(h->SessionTracker().record().timeSpentInGame, 0);
    EXPECT_FALSE(m.IsEnabled());

    // The wait ends by timeout; the two queued events leave one per frame, in order.
    ASSERT_TRUE(StepUntil(h->rt, [&] { return m.IsEnabled(); }, 60));
    EXPECT_TRUE(started.IsCompletedSuccessfully());
    // Depending on the frame in which the module became enabled, the first event may or may not
    // have left. Two would mean that the queue was emptied in one go.
    EXPECT_LE(h->amplitude->events.size(), 1u);
    StepUntil(h->rt, [&] { return !h->amplitude->events.empty(); }, 2);
    EXPECT_EQ(AmplitudeNames(*h), std::vector<std::string>{"LAUNCH_FIRST_TIME"});
    h->rt.Step();
    EXPECT_EQ(AmplitudeNames(*h), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED"}));
    EXPECT_EQ(m.pendingQueue().Count(), 0u);
    EXPECT_TRUE(h->rt.LogContains(Tagged("Track Pending Event: LAUNCH_FIRST_TIME :: Remaining: 1")));

    // Sent with the user properties of the moment they were tracked, as texts; no install ones.
    const auto& sent = h->amplitude->events.at(1);
    // The session count is a text here because the event went through the pending queue, which
    // stores values as texts. An event sent directly keeps the integer, as in
    // EveryTrackerSeesEveryEventInRunOrder.
    EXPECT_TRUE(HasEntry(sent.userProperties, "session", AnyValue("1")));
    EXPECT_TRUE(HasEntry(sent.userProperties, "idfa_gaid", AnyValue(ADVERTISING_ID)));
    EXPECT_TRUE(HasEntry(sent.userProperties, "test_label", AnyValue("fresh")));
    EXPECT_TRUE(HasEntry(sent.userProperties, "isLAT", AnyValue("True")));
    EXPECT_TRUE(HasEntry(sent.userProperties, "user_consent_module_version", AnyValue("1.3.9")));
    EXPECT_FALSE(sent.userProperties.Contains("adjust_network_init"));
    EXPECT_EQ(sent.properties, (ValueDictionary{{"session_during_day", "1"}}));

    // Now time counts.
    h->rt.StepSeconds(2.0f);
    // Two seconds of frames have passed since the wait ended; any value above zero shows that
    // counting has begun.
    EXPECT_GE(h->SessionTracker().record().timeSpentInGame, 1);
    EXPECT_TRUE(Lines(h->rt, LogLevel::Error).empty());
}

TEST_F(ModuleFixture, WithoutTheAttributionAdapterTheModuleRunsAtOnceAndSendsDirectly) {
    h->settingsFields["enableAdjustAndroid"] = false;
    Engine::Task<void> started = h->Start();
    // The start completes within the call, without a single frame being stepped, because nothing
    // is left to wait for.
    EXPECT_TRUE(started.IsCompletedSuccessfully());
    EXPECT_TRUE(h->Running());
    // No frame has run, so neither event can have come from the pending queue, which is emptied
    // frame by frame.
    EXPECT_EQ(AmplitudeNames(*h), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED"}));
    EXPECT_EQ(h->rt->FindGameObject("Adjust"), nullptr);
    EXPECT_EQ(h->adjust->starts, 0);
    EXPECT_TRUE(h->rt.LogContains(Tagged("Skipping Adjust Initialization")));
}

TEST_F(ModuleFixture, EventsTrackedDuringTheWaitQueueBehindAndLeaveOnePerFrame) {
    ASSERT_TRUE(h->StartUntilInitialized());
    h->Tracker().Send("MID_1");
    h->rt.StepSeconds(1);
    h->Tracker().SendWithScratch("MID_2", {{"score", 12}});
    // The two events of the session start and the two sent here.
    EXPECT_EQ(h->Module().pendingQueue().Count(), 4u);
    ASSERT_TRUE(StepUntil(h->rt, [&] { return h->Running(); }));
    h->Tracker().Send("AFTER");  // the queue is not empty yet: it goes behind
    std::vector<size_t> perFrame;
    for (int i = 0; i < 7; ++i) {
        perFrame.push_back(h->amplitude->events.size());
        h->rt.Step();
    }
    // Five events are queued, and the size is read before each step: 0 at first, then one more per
    // frame up to 5. The seventh reading shows that nothing follows.
    EXPECT_EQ(perFrame, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(AmplitudeNames(*h),
              (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED", "MID_1", "MID_2", "AFTER"}));
    // MID_2 was queued with the integer 12 and leaves as the text 12.
    EXPECT_EQ(h->amplitude->events.at(3).properties, (ValueDictionary{{"score", "12"}}));

    h->Tracker().Send("DIRECT");  // queue empty, gate open: sent at once
    EXPECT_EQ(Last(h->amplitude->events, "sent events").name, "DIRECT");
}

TEST_F(ModuleFixture, EventsBeforeTheSessionFollowTheEventThatFindsItOpen) {
    // The module listens but waits for the advertising id: no session is open yet.
    auto source = std::make_unique<Engine::FakeAdvertisingIdSource>(
        Engine::FakeAdvertisingIdSource::Reply{ADVERTISING_ID, true, ""}, Engine::FakeAdvertisingIdSource::Mode::Manual);
    // The runtime takes ownership of the source below, so a reference is kept here to answer the
    // request later.
    Engine::FakeAdvertisingIdSource& advertisingId = *source;
    (*h->rt).Static<Engine::AdvertisingId>().SetSource(std::move(source));
    h->settingsFields["enableAdjustAndroid"] = false;
    h->Start();
    h->Tracker().SendWithScratch("EARLY_1", {{"n", 1}});
    h->Tracker().ScratchEventData().Clear();
    h->Tracker().ScratchEventData().Add("n", 99);  // the held copy is not affected
    h->Tracker().Send("EARLY_2");
    EXPECT_EQ(h->Module().eventsBeforeSessionCount(), 2u);
    // One answered request proves that the start-up was really waiting for the advertising id when
    // the two events were sent.
    ASSERT_EQ(advertisingId.AnswerPending(), 1);
    ASSERT_TRUE(StepUntil(h->rt, [&] { return h->Running(); }));
    // The first event of the session start finds the session open and goes out, then the held ones
    // follow in the order they were raised, and the next event of the session start comes after
    // them.
    EXPECT_EQ(AmplitudeNames(*h),
              (std::vector<std::string>{"LAUNCH_FIRST_TIME", "EARLY_1", "EARLY_2", "LAUNCH_SESSION_STARTED"}));
    // The value is still the integer 1: held events stay in memory and do not pass through the
    // stored queue. It is also not the 99 written to the scratch map afterwards.
    EXPECT_EQ(h->amplitude->events.at(1).properties, (ValueDictionary{{"n", 1}}));
    EXPECT_TRUE(h->amplitude->events.at(2).properties.Empty());  // null data: an empty map
    EXPECT_EQ(h->Module().eventsBeforeSessionCount(), 0u);
    // Held before the session, but the hooks ran when it was sent: no error line.
    EXPECT_TRUE(Lines(h->rt, LogLevel::Error).empty());
}

TEST_F(ModuleFixture, AfterQuitEventsAreHeldInMemoryOnly) {
    h->settingsFields["enableAdjustAndroid"] = false;
    ASSERT_TRUE(h->StartAndRun());
    h->rt->Quit();
    EXPECT_EQ(Last(h->amplitude->events, "sent events").name, "LAUNCH_SESSION_COMPLETED");
    // The upload comes after the session's last event; the other way round, that event would miss
    // it.
    EXPECT_EQ(Last(h->amplitude->calls, "product-analytics calls"), "UploadEvents");
    size_t sent = h->amplitude->events.size();
    h->Tracker().Send("AFTER_QUIT");
    EXPECT_EQ(h->amplitude->events.size(), sent);
    // Quitting closed the session, so the event stops at the first gate and never reaches the
    // pending queue.
    EXPECT_EQ(h->Module().eventsBeforeSessionCount(), 1u);
    EXPECT_EQ(h->Module().pendingQueue().Count(), 0u);
}

TEST_F(ModuleFixture, EveryTrackerSeesEveryEventInRunOrder) {
    h->settingsFields["trackers"] = Json::array({"Analytics/OtherTestTracker", "Analytics/AnalyticsModuleTracker",
                                                 "Analytics/TestTracker"});
    h->settingsFields["enableAdjustAndroid"] = false;
    // Loading the asset before the start gives the very object the module will use, as the pointer
    // comparison below confirms. Its order and record can therefore be set here.
    auto* other = h->assets.LoadSettings<OtherTestTracker>("Analytics/OtherTestTracker");
    other->order = 5;
    other->extraKey = "extra_from_other";
    other->Record().label = "other";
    // The order -1 puts this tracker before the other one with order 5, although the settings list
    // names it last.
    h->Tracker().order = -1;
    ASSERT_TRUE(h->StartAndRun());
    ASSERT_EQ(h->Module().trackers().size(), 3u);
    // Index 0 is taken by the session tracker.
    EXPECT_EQ(h->Module().trackers()[1], &h->Tracker());
    EXPECT_EQ(h->Module().trackers()[2], other);
    // Drops the calls recorded during start-up, so the lists below hold those of one event.
    h->Tracker().calls.clear();
    other->calls.clear();
    h->Tracker().Send("GAME_EVENT");
    // Each tracker gets the hook before the event first and the one for extra data second.
    EXPECT_EQ(h->Tracker().calls, (std::vector<std::string>{"before:GAME_EVENT", "extra:GAME_EVENT"}));
    EXPECT_EQ(other->calls, (std::vector<std::string>{"before:GAME_EVENT", "extra:GAME_EVENT"}));
    const auto& e = Last(h->amplitude->events, "sent events");
    EXPECT_EQ(e.properties, (ValueDictionary{{"extra_from_other", 1}}));
    // Both records add the same key: the value of the tracker that runs first stays.
    EXPECT_TRUE(HasEntry(e.userProperties, "test_label", AnyValue("fresh")));
    // Sent directly, so the session count is still an integer.
    EXPECT_TRUE(HasEntry(e.userProperties, "session", AnyValue(1)));
}

// ---------------------------------------------------------------- routing

TEST_F(ModuleFixture, OnlyProductAnalyticsGetsUserPropertiesAlsoFromTheQueue) {
    h->settingsFields["enableFirebaseAndroid"] = true;
    ASSERT_TRUE(h->StartUntilInitialized());
    ValueDictionary data{{"k", "v"}};
    h->Tracker().Send("TO_ADJUST", &data, ETrackingEndpoint::ADJUST);
    h->Tracker().Send("TO_FIREBASE", &data, ETrackingEndpoint::FIREBASE);
    // This value matches none of the services. The event is still taken from the queue and logged
    // under its bare number, but no service receives it.
    h->Tracker().Send("NOWHERE", &data, ETrackingEndpoint(1));
    // Being in the running state is not enough: the queued events leave over several frames after
    // it.
    ASSERT_TRUE(StepUntil(h->rt, [&] { return h->Running() && h->Module().pendingQueue().Count() == 0; }));
    ASSERT_EQ(h->adjust->events.size(), 1u);
    EXPECT_EQ(h->adjust->events[0].eventToken, "TO_ADJUST");
    // The event's own data and nothing else; user properties would appear here as further pairs.
    EXPECT_EQ(h->adjust->events[0].callbackParameters, (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
    // A cast to a reference throws std::bad_cast if another adapter is installed, so the test
    // fails at once should the setting above have no effect.
    auto& firebase = dynamic_cast<FirebaseAdapterEnabled&>(h->Module().firebase());
    ASSERT_EQ(firebase.eventsToTrack().size(), 1u);
    EXPECT_EQ(firebase.eventsToTrack()[0].eventName, "TO_FIREBASE");
    // None of the three events leaked into product analytics.
    EXPECT_EQ(AmplitudeNames(*h), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED"}));
    EXPECT_TRUE(h->rt.LogContains(Tagged("InternalTrackEvent [1]: NOWHERE\nEventData:\nk: v\n")));

    // Sent directly, too.
    h->Tracker().Send("TO_ADJUST_NOW", &data, ETrackingEndpoint::ADJUST);
    EXPECT_EQ(Last(h->adjust->events, "attribution events").callbackParameters.size(), 1u);
    // Not received, yet sendable: that is the state after a timeout.
    EXPECT_TRUE(h->rt.LogContains(
        Tagged("TrackEvent [ADJUST]: TO_ADJUST_NOW :: Install Parameters: Have been received? False :: Can be sent? True")));
}

TEST_F(ModuleFixture, AttributionDuringTheWaitGoesOutWithEveryEvent) {
    ASSERT_TRUE(h->StartUntilInitialized());
    h->Tracker().Send("BEFORE_ATTRIBUTION");
    // The report comes from another thread after a real delay of 10 ms, so the next line has to
    // wait by the wall clock and not by simulated time.
    h->adjust->ReportFromThread(h->SomeAttribution(), 10ms);
    ASSERT_TRUE(StepUntilWall(h->rt, [&] { return h->Running(); }));
    ASSERT_TRUE(StepUntil(h->rt, [&] { return h->Module().pendingQueue().Count() == 0; }));
    EXPECT_EQ(AmplitudeNames(*h), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED",
                                                            "BEFORE_ATTRIBUTION", "INSTALL_PARAMETERS_RECEIVED"}));
    // The first three events were tracked before the attribution came and carry its properties all
    // the same. Install properties are thus added when an event is sent, unlike the trackers' user
    // properties, which are those of the moment of tracking.
    for (const auto& e : h->amplitude->events) {
        EXPECT_TRUE(HasEntry(e.userProperties, "adjust_network_init", AnyValue("Instagram Installs"))) << e.name;
        EXPECT_TRUE(HasEntry(e.userProperties, "adjust_adid_act", AnyValue("adid-1"))) << e.name;
        EXPECT_TRUE(HasEntry(e.userProperties, "media_source", AnyValue("Facebook Ads"))) << e.name;
    }
    // The notice of the received parameters goes to both services; the other queued events went to
    // product analytics alone.
    ASSERT_EQ(h->adjust->events.size(), 1u);
    EXPECT_EQ(h->adjust->events[0].eventToken, "INSTALL_PARAMETERS_RECEIVED");
    EXPECT_FALSE(h->SessionTracker().record().installParamChanged.empty());
}

TEST_F(ModuleFixture, AttributionAfterTheTimeoutAddsPropertiesFromThenOn) {
    ASSERT_TRUE(h->StartAndRun());
    // The queue has to be empty before the next event, or that event would go behind the others
    // and not be the last one sent.
    ASSERT_TRUE(StepUntil(h->rt, [&] { return h->Module().pendingQueue().Count() == 0; }));
    h->Tracker().Send("WITHOUT");
    EXPECT_FALSE(Last(h->amplitude->events, "sent events").userProperties.Contains("adjust_adid_init"));
    h->adjust->ReportNow(h->SomeAttribution());
    // The report is not taken in at once; the module needs frames to process it, and an event sent
    // earlier could still lack the properties.
    ASSERT_TRUE(StepUntil(h->rt, [&] { return h->Module().installParameters().haveBeenReceived(); }));
    h->Tracker().Send("WITH");
    const auto& with = Last(h->amplitude->events, "sent events");
    EXPECT_EQ(with.name, "WITH");
    EXPECT_TRUE(with.userProperties.Contains("adjust_adid_init"));
}

TEST_F(ModuleFixture, RevenuePassesBothGates) {
    ASSERT_TRUE(h->StartUntilInitialized());
    h->Tracker().SendRevenue("starter_pack", 1, 2.99f);
    // The session is open but install parameters are still awaited. An event would be queued now,
    // while revenue has arrived by the time the call returns.
    ASSERT_EQ(h->amplitude->revenue.size(), 1u);
    EXPECT_EQ(h->amplitude->revenue[0].productId, "starter_pack");
    EXPECT_TRUE(h->rt.LogContains(Tagged("TrackRevenue [starter_pack]:\nQuantity: 1\nPrice in USD: 2.99")));
}

// ---------------------------------------------------------------- user data

TEST_F(ModuleFixture, UserDataQueries) {
    // A query before the start logs an error and returns an empty map; it does not throw.
    const ValueDictionary& before = AnalyticsModule::GetAllUserData();
    EXPECT_TRUE(before.Empty());
    EXPECT_EQ(Lines(h->rt, LogLevel::Error), std::vector<std::string>{"Analytics Module needs to be initialized!"});

    h->settingsFields["enableAdjustAndroid"] = false;
    ASSERT_TRUE(h->StartAndRun());
    const ValueDictionary& all = AnalyticsModule::GetAllUserData();
    // The result is a reference to one shared map, filled anew by a query. The variable before,
    // empty until now, shows the new content too, so a caller who needs a snapshot has to copy it.
    EXPECT_EQ(&all, &before);  // the same map every time
    // With no install parameters received, these are the trackers' own properties, among them
    // test_label.
    EXPECT_EQ(all.Count(), 17u + 1u);
    EXPECT_TRUE(HasEntry(all, "session", AnyValue(1)));
    EXPECT_EQ(AnalyticsModule::GetUserData("test_label"), AnyValue("fresh"));
    // An unknown key gives a null value and a log line, not an error.
    EXPECT_TRUE(AnalyticsModule::GetUserData("zzz").IsNull());
    EXPECT_TRUE(h->rt.LogContains(Tagged("Not found value for key: zzz")));

    h->Module().installParameters().UpdateWithAdjustAttribution(h->SomeAttribution());
    // An attribution without cost adds 8 init, 8 act and 5 simulated keys, which brings the total
    // from 18 to 39.
    EXPECT_EQ(AnalyticsModule::GetAllUserData().Count(), 17u + 1u + 16u + 5u);
}

// ---------------------------------------------------------------- pause, resume, quit

TEST_F(ModuleFixture, PauseAndResume) {
    h->settingsFields["enableAdjustAndroid"] = false;
    ASSERT_TRUE(h->StartAndRun());
    // Start-up wrote log lines and tracker calls. Both are cleared so that the checks for
    // emptiness below mean something.
    h->rt.Log().ClearCaptured();
    h->Tracker().calls.clear();

    h->rt->SetPaused(false);  // repeats the current state: ignored entirely
    EXPECT_TRUE(h->rt.Log().Captured().empty());
    EXPECT_TRUE(h->Tracker().calls.empty());

    h->rt.AdvanceUtc(10s);
    h->rt->SetPaused(true);
    EXPECT_TRUE(h->rt.LogContains(Tagged("OnApplicationPause(True): isControlledInterruption = False")));
    EXPECT_EQ(h->Tracker().calls, std::vector<std::string>{"pause:1"});
    // The moment of pausing is kept in the record; on resume it serves to end the session at that
    // moment.
    EXPECT_TRUE(h->SessionTracker().record().hasPausedTime);
    EXPECT_EQ(h->amplitude->uploads, 1);
    // A repeated pause is dropped like the repeated resume above, so the tracker is not called
    // again.
    h->rt->SetPaused(true);
    EXPECT_EQ(h->Tracker().calls.size(), 1u);

    h->rt.AdvanceUtc(301s);
    h->rt->SetPaused(false);
    EXPECT_EQ(Last(h->Tracker().calls, "tracker calls"), "pause:0");
    auto names = AmplitudeNames(*h);
    ASSERT_GE(names.size(), 2u);
    // A resume after a long pause first completes the old session and then starts the next one.
    EXPECT_EQ(names[names.size() - 2], "LAUNCH_SESSION_COMPLETED");
    EXPECT_EQ(names.back(), "LAUNCH_SESSION_STARTED");
    // The session lasted the 10 s before the pause. The 301 s spent paused are left out.
    EXPECT_DOUBLE_EQ(DoubleEntry(h->amplitude->events.at(names.size() - 2).properties, "session_time"), 10);
    EXPECT_EQ(h->SessionTracker().record().sessionCount, 2);
}

TEST_F(ModuleFixture, ControlledInterruptionNeitherPausesNorRestartsTheSession) {
    h->settingsFields["enableAdjustAndroid"] = false;
    ASSERT_TRUE(h->StartAndRun());
    h->Tracker().calls.clear();
    size_t sent = h->amplitude->events.size();
    // An active token marks the interruption as one the app itself controls. It stays active
    // across both the pause and the resume.
    h->Tracker().interruptionToken().isActive = true;
    h->rt->SetPaused(true);
    EXPECT_TRUE(h->rt.LogContains(Tagged("OnApplicationPause(True): isControlledInterruption = True")));
    EXPECT_FALSE(h->SessionTracker().record().hasPausedTime);
    EXPECT_EQ(h->amplitude->uploads, 0);
    // Far longer than the 301 s that restart the session in PauseAndResume, so the token must be
    // what keeps this one going.
    h->rt.AdvanceUtc(std::chrono::hours{2});
    h->rt->SetPaused(false);
    h->Tracker().interruptionToken().isActive = false;
    // The trackers still hear of both changes; what is left out is the paused time, the upload and
    // the session restart.
    EXPECT_EQ(h->Tracker().calls, (std::vector<std::string>{"pause:1", "pause:0"}));
    EXPECT_EQ(h->amplitude->events.size(), sent);
    EXPECT_EQ(h->SessionTracker().record().sessionCount, 1);
}

TEST_F(ModuleFixture, PauseResumeAndQuitBeforeTheSessionStartAreIgnored) {
    // The advertising id never answers: the start-up waits before its session step.
    (*h->rt).Static<Engine::AdvertisingId>().SetSource(std::make_unique<Engine::FakeAdvertisingIdSource>(
        Engine::FakeAdvertisingIdSource::Reply{ADVERTISING_ID, true, ""}, Engine::FakeAdvertisingIdSource::Mode::Manual));
    h->Start();
    h->rt.Step();
    // Makes sure that the start-up is still waiting, otherwise the checks below would test the
    // wrong state.
    ASSERT_FALSE(AnalyticsModule::isInitialized());
    h->rt->SetPaused(true);
    h->rt->SetPaused(false);
    // Even the log line is missing, so the call is turned away before anything else happens.
    EXPECT_FALSE(h->rt.LogContains("OnApplicationPause"));
    EXPECT_TRUE(h->Tracker().calls.empty());
}

TEST_F(ModuleFixture, QuitBeforeTheStartDoesNothing) {
    h->rt->Quit();
    // With no module started there is no session to complete and nothing to upload.
    EXPECT_TRUE(h->amplitude->calls.empty());
}

// ---------------------------------------------------------------- failures

TEST_F(ModuleFixture, MissingSettingsEndTheStartAndAreLogged) {
    Engine::Task<void> started = AnalyticsModule::Initialize(std::nullopt);  // no settings asset written
    // A failed start does not fail the task. Callers see it as completed and have to ask
    // isInitialized; the cause is in the log as an exception.
    EXPECT_TRUE(started.IsCompletedSuccessfully());
    EXPECT_FALSE(AnalyticsModule::isInitialized());
    auto failures = Lines(h->rt, LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Analytics/Settings"), std::string::npos);
    // After a failed start the module ignores pauses, as it does before a session is open.
    h->rt->SetPaused(true);
    EXPECT_FALSE(h->rt.LogContains("OnApplicationPause"));
}

TEST_F(ModuleFixture, ASettingsListWithoutTheSessionTrackerFails) {
    h->settingsFields["trackers"] = Json::array({"Analytics/TestTracker"});
    h->Start();
    EXPECT_FALSE(AnalyticsModule::isInitialized());
    auto failures = Lines(h->rt, LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    // The message names the missing tracker type, which points at the settings list.
    EXPECT_NE(failures[0].find("AnalyticsModuleTracker"), std::string::npos);
}

TEST_F(ModuleFixture, ASecondStartIsRefused) {
    h->settingsFields["enableAdjustAndroid"] = false;
    ASSERT_TRUE(h->StartAndRun());
    AnalyticsModule* first = AnalyticsModule::instance();
    AnalyticsModule::Initialize(std::nullopt);
    EXPECT_EQ(Lines(h->rt, LogLevel::Error), std::vector<std::string>{Tagged("Analytics Module was already initialized!")});
    // The refused start leaves the running instance in place, and the check below shows that no
    // second object stays behind.
    EXPECT_EQ(AnalyticsModule::instance(), first);
    EXPECT_EQ(h->rt->FindObjectsOfType<AnalyticsModule>().size(), 1u);
}

// ---------------------------------------------------------------- a second program run

struct RunsFixture : ::testing::Test {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's stores.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("knockoff-analytics-runs-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since a stored user would
    // turn a first launch into a return.
    RunsFixture() { std::filesystem::remove_all(dir); }
    ~RunsFixture() override { std::filesystem::remove_all(dir); }

    // Each run gets its own runtime and fresh fakes and shares nothing but the directory. The
    // store has to be opened on it before Start, or the run would not see what the last one saved.
    // In the tests below the earlier harness is gone before the next is made.
    std::unique_ptr<ModuleHarness> Run() {
        auto h = std::make_unique<ModuleHarness>();
        h->rt->Static<Engine::StoreService>().OpenDirectory(dir);
        return h;
    }
};

TEST_F(RunsFixture, PendingEventsOfOneRunAreSentInTheNextAndTheUserStays) {
    std::string device;
    {
        auto first = Run();
        first->Start();
        first->rt.StepSeconds(3);
        first->Tracker().Send("FIRST_RUN_EVENT");
        device = first->SessionTracker().record().deviceId;
        first->rt->Quit();  // before install parameters came
        EXPECT_TRUE(first->amplitude->events.empty());
    }
    auto second = Run();
    second->settingsFields["enableAdjustAndroid"] = false;
    ASSERT_TRUE(second->StartAndRun());
    // The four are the first-time event, the session start, FIRST_RUN_EVENT and the session
    // completion added by the quit.
    EXPECT_TRUE(second->rt.LogContains(Tagged("Pending events? 4\nhave install parameters been received? False")));
    ASSERT_TRUE(StepUntil(second->rt, [&] { return second->Module().pendingQueue().Count() == 0; }));
    // The stored events leave first and in their old order. The new session's start event goes
    // behind them, although this run has no wait of its own.
    EXPECT_EQ(AmplitudeNames(*second),
              (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED", "FIRST_RUN_EVENT",
                                        "LAUNCH_SESSION_COMPLETED", "LAUNCH_SESSION_STARTED"}));
    EXPECT_EQ(second->SessionTracker().record().sessionCount, 2);
    EXPECT_EQ(second->SessionTracker().record().deviceId, device);
    // The session count of 2 and the unchanged device id come from the stored record; this line
    // would show that a new user had been made instead.
    EXPECT_FALSE(second->rt.LogContains("Creating new user (AnalyticsModule_User_Data)"));
}

// A run that received install parameters and was killed while paused, its session still open.
void RunUntilKilledWithAnOpenSession(std::unique_ptr<ModuleHarness> run) {
    // The harness is passed by value and destroyed on return, without a Quit. No completion event
    // is raised, which is how the kill is imitated.
    run->adjust->AnswerOnStart(run->SomeAttribution(), 5ms);
    run->Start();
    // A failed ASSERT leaves this helper but not the test that called it, so the caller checks
    // HasFatalFailure.
    ASSERT_TRUE(StepUntilWall(run->rt, [&] { return run->Running(); }));
    ASSERT_TRUE(StepUntil(run->rt, [&] { return run->Module().pendingQueue().Count() == 0; }));
    run->rt->SetPaused(true);  // what a paused app has on disk when it is killed
    // The open session is the point of this helper: the next run has to find it and complete it.
    ASSERT_TRUE(run->SessionTracker().hasOpenSession());
}

TEST_F(RunsFixture, EventAndRevenueRaisedBeforeTheStartReachTheirServicesOnce) {
    RunUntilKilledWithAnOpenSession(Run());
    if (HasFatalFailure()) return;

    auto second = Run();
    // No module exists in this run yet, so the event and the revenue below have to be kept until
    // one starts listening.
    second->Tracker().SendWithScratch("RAISED_BEFORE_START", {{"n", 1}});
    second->Tracker().SendRevenue("starter_pack", 1, 2.99f);
    second->Start();
    ASSERT_TRUE(StepUntil(second->rt, [&] { return second->Running(); }));
    ASSERT_TRUE(second->Module().installParameters().haveBeenReceived());
    second->rt.Step(3);  // nothing more arrives later

    // The session the killed run left open is completed before the held event goes out.
    EXPECT_EQ(AmplitudeNames(*second), (std::vector<std::string>{"LAUNCH_SESSION_COMPLETED", "LAUNCH_SESSION_STARTED",
                                                                 "RAISED_BEFORE_START"}));
    const auto& held = Last(second->amplitude->events, "sent events");
    EXPECT_EQ(held.properties, (ValueDictionary{{"n", 1}}));
    // The held event counts as part of session 2: its user properties are those of the time it was
    // sent, not of the time it was raised.
    EXPECT_TRUE(HasEntry(held.userProperties, "session", AnyValue(2)));
    EXPECT_TRUE(held.userProperties.Contains("adjust_network_init"));
    // Exactly one entry, so handing over the held revenue did not also send it a second time.
    ASSERT_EQ(second->amplitude->revenue.size(), 1u);
    EXPECT_EQ(second->amplitude->revenue[0].productId, "starter_pack");
    EXPECT_EQ(second->amplitude->revenue[0].quantity, 1);
    // The held calls live in static storage shared by the whole process. Any left over would turn
    // up in a later run.
    EXPECT_EQ(AScriptableTracker<>::HeldCount(), 0u);
    EXPECT_TRUE(Lines(second->rt, LogLevel::Error).empty());
}

TEST_F(RunsFixture, AReturningUserWithInstallParametersNeverWaits) {
    {
        auto first = Run();
        first->adjust->AnswerOnStart(first->SomeAttribution(), 5ms);
        first->Start();
        ASSERT_TRUE(StepUntilWall(first->rt, [&] { return first->Running(); }));
        ASSERT_TRUE(StepUntil(first->rt, [&] { return first->Module().pendingQueue().Count() == 0; }));
        // A proper quit completes the session and sends its last event, so the second run has
        // nothing to complete.
        first->rt->Quit();
    }
    auto second = Run();
    second->Start();
    // The attribution adapter is still enabled, yet the module runs as soon as Start returns,
    // without a frame: the stored parameters open the gate.
    EXPECT_TRUE(second->Running());
    EXPECT_TRUE(second->Module().installParameters().haveBeenReceived());
    ASSERT_TRUE(StepUntil(second->rt, [&] { return !second->amplitude->events.empty(); }));
    // No first-time event, because the user is known, and no completion either, because the first
    // run closed its session.
    EXPECT_EQ(AmplitudeNames(*second), std::vector<std::string>{"LAUNCH_SESSION_STARTED"});
    EXPECT_TRUE(second->amplitude->events[0].userProperties.Contains("adjust_network_init"));
}

}  // namespace
}  // namespace AnalyticsTesting
