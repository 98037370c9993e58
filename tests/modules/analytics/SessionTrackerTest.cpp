// The session tracker on its own: session starts, pauses within and beyond the limit, new days,
// days after install, sessions left open by a run that never quit, quit, time in game, and the
// attribution report. Each "run" is a fresh tracker on the same store, as a new program start.

#include <gtest/gtest.h>

#include "modules/analytics/AnalyticsStatics.h"
#include "modules/analytics/AnalyticsModuleTrackerLogic.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using namespace std::chrono;
using Engine::LogLevel;

// Drives a tracker directly with a clock the test sets. Calls on the tracker change its record,
// write it to the store and send events, which the capture collects, so a test can check all
// three. Members are initialised in declaration order, so the runtime must come before the store
// reference taken from it.
struct SessionFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();
    std::unique_ptr<AnalyticsModuleTracker> tracker = std::make_unique<AnalyticsModuleTracker>();
    EventCapture capture;
    // Noon leaves twelve hours until midnight, so a test can reach the next calendar day while
    // less than 24 hours have passed.
    const system_clock::time_point install = sys_days{year{2026} / 12 / 22} + hours{12};

    // The clock is set after the first tracker has been built, but before a test calls it.
    SessionFixture() { rt.SetUtcNow(install); }

    // A new program run: the tracker reads the stored record again.
    void NewRun() { tracker = std::make_unique<AnalyticsModuleTracker>(); }
    // The record belongs to the current tracker. NewRun destroys that tracker, so don't hold the
    // reference across it.
    AnalyticsUserData& Record() { return tracker->record(); }
    // Refers into the captured list, so fetch it again after a call that may send more events.
    const CapturedEvent& Last() { return Testing::Last(capture.events, "tracked events"); }
    double SessionTime(const CapturedEvent& e) { return DoubleEntry(DataOf(e), "session_time"); }
    // What the module does for every event it sends.
    void SendEvent() { tracker->OnBeforeTrackEvent("SOME_EVENT"); }
};

TEST_F(SessionFixture, FirstRunSendsFirstLaunchThenSessionStart) {
    tracker->StartSession();
    ASSERT_EQ(capture.Names(), (std::vector<std::string>{"LAUNCH_FIRST_TIME", "LAUNCH_SESSION_STARTED"}));
    EXPECT_FALSE(capture.events[0].data.has_value());
    EXPECT_EQ(capture.events[0].endPoint, ETrackingEndpoint::AMPLITUDE);
    EXPECT_EQ(DataOf(capture.events[1]), (ValueDictionary{{"session_during_day", 1}}));
    EXPECT_EQ(Record().sessionCount, 1);
    EXPECT_EQ(Record().activeDaysAfterInstall, 0);
    EXPECT_EQ(Record().daysAfterInstall, 0);
    // The session start itself clears the flag, and saves it, which is what keeps the next run
    // from sending a first launch again.
    EXPECT_FALSE(Record().isNewUser);
    EXPECT_TRUE(tracker->hasOpenSession());
    // Saved at the session start.
    Json stored = Json::parse(store.GetString("AnalyticsModule_User_Data"));
    EXPECT_EQ(stored["sessionCount"], 1);
    EXPECT_EQ(stored["hasOpenSession"], true);
    EXPECT_EQ(stored["isNewUser"], false);

    // The first run never quit, so this start also has an open session to close. The check below
    // therefore counts one name instead of comparing the full list.
    NewRun();
    tracker->StartSession();  // the record is no longer new: no second first launch
    // Held in one variable so that begin and end belong to the same list.
    auto names = capture.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "LAUNCH_FIRST_TIME"), 1);
}

TEST_F(SessionFixture, APauseOfExactlyTheLimitKeepsTheSessionALongerOneEndsIt) {
    tracker->StartSession();
    rt.AdvanceUtc(seconds{40});
    tracker->PauseSession();
    rt.AdvanceUtc(seconds{300});
    size_t before = capture.events.size();
    // Resumes at 340 s after the start. The pause equals the limit, and only a longer one ends the
    // session.
    tracker->ResumeSession();
    EXPECT_EQ(capture.events.size(), before);  // exactly 300 s: the session goes on
    EXPECT_EQ(Record().sessionCount, 1);

    rt.AdvanceUtc(seconds{20});
    tracker->PauseSession();
    // One millisecond over is enough, so the pause must not be cut to whole seconds before it is
    // compared.
    rt.AdvanceUtc(seconds{300} + milliseconds{1});
    tracker->ResumeSession();
    ASSERT_EQ(capture.Names().size(), before + 2);
    const CapturedEvent& completed = capture.events[before];
    EXPECT_EQ(completed.name, "LAUNCH_SESSION_COMPLETED");
    // Ends at the moment of the pause, not of the resume.
    EXPECT_DOUBLE_EQ(SessionTime(completed), 40 + 300 + 20);
    // The completed event goes out before the new session is counted, so it still carries number
    // 1, and the start after it carries 2.
    EXPECT_TRUE(HasEntry(DataOf(completed), "session_during_day", AnyValue(1)));
    EXPECT_EQ(capture.events[before + 1].name, "LAUNCH_SESSION_STARTED");
    EXPECT_EQ(DataOf(capture.events[before + 1]), (ValueDictionary{{"session_during_day", 2}}));
    EXPECT_EQ(Record().sessionCount, 2);
}

TEST_F(SessionFixture, TheLimitComesFromTheModuleSettings) {
    // The tracker already exists here, so the limit has to be read later than its construction.
    // The 11 s pause below would be well within a limit of 300 s.
    GetAnalyticsStatics().defaults.maxSessionPauseTime = 10;
    tracker->StartSession();
    tracker->PauseSession();
    rt.AdvanceUtc(seconds{11});
    tracker->ResumeSession();
    EXPECT_EQ(Record().sessionCount, 2);
}

TEST_F(SessionFixture, NewDaysAndDaysAfterInstall) {
    // Two different day counts are compared. activeDays follows calendar dates on which a session
    // starts, while daysAfterInstall counts full periods of 24 hours. At 12 h 1 min the date has
    // changed but no full day has passed, giving 1 and 0.
    struct Case {
        system_clock::duration sinceInstall;
        int activeDays;      // after the second session start
        int sessionsToday;
        int daysAfterInstall;
    };
    // activeDays rises by one for a start on a new date, however many dates were skipped, so 365
    // days still give 1. The last row would fail if only the day of the year were compared.
    const Case cases[] = {
        {hours{3}, 0, 2, 0},                       // same day
        {hours{11} + minutes{59}, 0, 2, 0},        // 23:59 on the install day
        {hours{12} + minutes{1}, 1, 1, 0},         // 00:01 next day, less than 24 h
        {hours{24}, 1, 1, 1},
        {hours{47} + minutes{59}, 1, 1, 1},
        {hours{48}, 1, 1, 2},
        {days{365}, 1, 1, 365},                    // 2027-12-22: same day of the year, another year
    };
    for (const Case& c : cases) {
        // Must come before NewRun, so that the new tracker finds no record and the case begins as
        // a new install.
        store.DeleteAll();
        rt.SetUtcNow(install);
        NewRun();
        tracker->StartSession();
        // Closes the first session, so the second run has no session left open to complete.
        tracker->OnQuit();
        rt.SetUtcNow(install + c.sinceInstall);
        NewRun();
        tracker->StartSession();
        EXPECT_EQ(Record().activeDaysAfterInstall, c.activeDays) << c.sinceInstall.count();
        EXPECT_EQ(Record().sessionDuringDayCount, c.sessionsToday) << c.sinceInstall.count();
        EXPECT_EQ(Record().daysAfterInstall, c.daysAfterInstall) << c.sinceInstall.count();
        EXPECT_EQ(DataOf(Last()), (ValueDictionary{{"session_during_day", c.sessionsToday}}));
    }
    // The day count moves only at session starts.
    rt.AdvanceUtc(days{3});
    // Still 365 from the last case, not 368: the getter returns the recorded count and does not
    // work it out from the clock.
    EXPECT_EQ(tracker->daysAfterInstall(), 365);
}

TEST_F(SessionFixture, ASessionLeftOpenIsClosedAtItsLastPause) {
    tracker->StartSession();
    rt.AdvanceUtc(seconds{100});
    tracker->PauseSession();
    // The run ends without quitting; the next one starts an hour later.
    rt.AdvanceUtc(hours{1});
    NewRun();
    // The open flag comes from the stored record, not from the tracker that was just replaced.
    EXPECT_TRUE(tracker->hasOpenSession());
    size_t before = capture.events.size();
    tracker->StartSession();
    ASSERT_EQ(capture.Names().size(), before + 2);
    EXPECT_EQ(capture.events[before].name, "LAUNCH_SESSION_COMPLETED");
    // 100 s up to the pause, not the 3700 s up to the next start.
    EXPECT_DOUBLE_EQ(SessionTime(capture.events[before]), 100);
    EXPECT_EQ(capture.events[before + 1].name, "LAUNCH_SESSION_STARTED");
    EXPECT_EQ(Record().sessionCount, 2);
}

TEST_F(SessionFixture, ASessionLeftOpenWithoutPauseIsClosedAtItsLastEvent) {
    tracker->StartSession();
    rt.AdvanceUtc(seconds{50});
    // Stamps the record's last-seen time and saves it, which gives the next run an end time when
    // there was no pause.
    SendEvent();
    rt.AdvanceUtc(hours{2});
    NewRun();
    size_t before = capture.events.size();
    tracker->StartSession();
    EXPECT_EQ(capture.events.at(before).name, "LAUNCH_SESSION_COMPLETED");
    EXPECT_DOUBLE_EQ(SessionTime(capture.events.at(before)), 50);
}

TEST_F(SessionFixture, AnEarlierSessionsPauseDoesNotDateALaterSessionLeftOpen) {
    // Run 1 pauses and quits; run 2 never pauses and never quits.
    tracker->StartSession();
    rt.AdvanceUtc(seconds{30});
    tracker->PauseSession();
    tracker->OnQuit();
    rt.AdvanceUtc(hours{1});
    NewRun();
    tracker->StartSession();
    rt.AdvanceUtc(seconds{70});
    SendEvent();
    rt.AdvanceUtc(hours{1});
    NewRun();
    size_t before = capture.events.size();
    tracker->StartSession();
    ASSERT_EQ(capture.events.at(before).name, "LAUNCH_SESSION_COMPLETED");
    // Run 1 pauses at 30 s, run 2 starts at 3630 s and sends its event at 3700 s, giving 70.
    // Taking the old pause as the end would give 30 - 3630 = -3600 s.
    EXPECT_DOUBLE_EQ(SessionTime(capture.events.at(before)), 70);
}

TEST_F(SessionFixture, QuitEndsTheSessionAndIsReportedEvenWithoutOne) {
    tracker->StartSession();
    rt.AdvanceUtc(seconds{12});
    tracker->OnQuit();
    EXPECT_EQ(Last().name, "LAUNCH_SESSION_COMPLETED");
    EXPECT_DOUBLE_EQ(SessionTime(Last()), 12);
    EXPECT_FALSE(tracker->hasOpenSession());
    EXPECT_FALSE(Json::parse(store.GetString("AnalyticsModule_User_Data"))["hasOpenSession"].get<bool>());
    EXPECT_TRUE(rt.LogContains(Tagged("OnApplicationQuit :: hasOpenSession = True")));

    size_t before = capture.events.size();
    // No session is open now, yet one more event is sent. The logged flag tells the two quits
    // apart.
    tracker->OnQuit();
    EXPECT_EQ(capture.events.size(), before + 1);
    EXPECT_TRUE(rt.LogContains(Tagged("OnApplicationQuit :: hasOpenSession = False")));
}

TEST_F(SessionFixture, TimeInGameCountsWholeSecondsAndDropsFractionsAtASessionStart) {
    tracker->StartSession();
    for (int i = 0; i < 3; ++i) tracker->UpdateTimeSpentInGame(0.6f);
    // 3 x 0.6 = 1.8, so one second is counted and 0.8 is carried. The next 0.3 makes 1.1, which
    // counts a second one and carries 0.1.
    EXPECT_EQ(Record().timeSpentInGame, 1);
    tracker->UpdateTimeSpentInGame(0.3f);
    EXPECT_EQ(Record().timeSpentInGame, 2);
    tracker->PauseSession();
    // Longer than the 300 s limit, so the resume starts a new session.
    rt.AdvanceUtc(minutes{10});
    tracker->ResumeSession();  // new session: the counted 0.1 s is gone
    tracker->UpdateTimeSpentInGame(0.95f);
    // A carried 0.1 would have made 1.05 and counted a third second. From zero, 0.95 is not
    // enough, and the 0.05 that follows completes it.
    EXPECT_EQ(Record().timeSpentInGame, 2);
    tracker->UpdateTimeSpentInGame(0.05f);
    EXPECT_EQ(Record().timeSpentInGame, 3);
}

TEST_F(SessionFixture, AttributionReportDatesTheRecordAndGoesToTwoEndpoints) {
    tracker->StartSession();
    rt.SetUtcNow(sys_days{year{2027} / 1 / 5} + hours{1});
    tracker->OnInstallParametersReceived();
    // The date is written as year, month and day with leading zeros, without the hour. The next
    // check shows that the call also saves it.
    EXPECT_EQ(Record().installParamChanged, "2027-01-05");
    EXPECT_EQ(Json::parse(store.GetString("AnalyticsModule_User_Data"))["installParamChanged"], "2027-01-05");
    // Guards the index below: with fewer than two events, the unsigned size() - 2 would wrap
    // around.
    ASSERT_GE(capture.events.size(), 2u);
    const auto& a = capture.events[capture.events.size() - 2];
    const auto& b = Testing::Last(capture.events, "tracked events");
    EXPECT_EQ(a.name, "INSTALL_PARAMETERS_RECEIVED");
    EXPECT_EQ(a.endPoint, ETrackingEndpoint::AMPLITUDE);
    EXPECT_FALSE(a.data.has_value());
    EXPECT_EQ(b.name, "INSTALL_PARAMETERS_RECEIVED");
    EXPECT_EQ(b.endPoint, ETrackingEndpoint::ADJUST);
}

TEST_F(SessionFixture, EveryEventDatesTheRecordAndOneBeforeTheSessionIsReported) {
    tracker->OnBeforeTrackEvent("TOO_EARLY");
    EXPECT_EQ(Lines(rt, LogLevel::Error),
              std::vector<std::string>{Tagged("The event 'TOO_EARLY' happened BEFORE Session Start! Please report this "
                                              "to the Core Team and try to find reproduction steps.")});
    // The early event is reported as an error but still dates the record.
    EXPECT_EQ(Record().lastSeen, DateTime::FromTimePoint(install).ToBinary());
    tracker->StartSession();
    rt.AdvanceUtc(seconds{9});
    // Removes the error of the early event, so the check below sees only what SendEvent logs.
    rt.Log().ClearCaptured();
    SendEvent();
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());
    // Read from the stored text with no pause or quit in between, so the event itself must have
    // saved the record.
    EXPECT_EQ(Json::parse(store.GetString("AnalyticsModule_User_Data"))["lastSeen"].get<int64_t>(),
              DateTime::FromTimePoint(install + seconds{9}).ToBinary());
}

TEST_F(SessionFixture, AdvertisingIdIsKeptUntilTheNextSave) {
    tracker->StartSession();
    // Changes the record in memory only. A run that ended before the next save would lose the id;
    // here PauseSession writes it.
    tracker->SetIDFA_GAID("id-1");
    EXPECT_EQ(Record().idfa_gaid, "id-1");
    EXPECT_EQ(Json::parse(store.GetString("AnalyticsModule_User_Data"))["idfa_gaid"], "");
    tracker->PauseSession();
    EXPECT_EQ(Json::parse(store.GetString("AnalyticsModule_User_Data"))["idfa_gaid"], "id-1");
}

}  // namespace
}  // namespace AnalyticsTesting
