// AnalyticsUserData: its stored shape, cohort values, device class, user properties,
// validation and text form.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "modules/analytics/AnalyticsUserData.h"
#include "modules/analytics/UserData_AnalyticsModule.h"
#include "modules/analytics/core/UserDataLoader.h"
#include "platform/device/Device.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using namespace std::chrono;
using Engine::LogLevel;

// The calendar fields are read as UTC, so the result does not depend on the machine's zone.
// Leaving out the time gives midnight.
DateTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return DateTime::FromTimePoint(sys_days{year{y} / m / d} + hours{h} + minutes{min} + seconds{s});
}

// Member order matters here: the scope needs a living runtime, and the store reference is fetched
// from that runtime. Destruction runs in reverse, so the scope ends before the runtime does.
struct UserDataFixture : ::testing::Test {
    Testing::TestRuntime rt;
    Engine::Runtime::Scope scope{*rt};
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();

    // On an empty store this creates a new user and also saves it. A second call in the same test
    // reads back what is stored, so edits to a returned record are lost unless Save is called.
    std::shared_ptr<AnalyticsUserData> NewRecord() { return UserDataLoader::Load<AnalyticsUserData>("AnalyticsModule_User_Data"); }
};

TEST_F(UserDataFixture, StoredRecordHasEveryMemberInDeclarationOrder) {
    // The clock must be set before the record is made, because the cohort and session dates are
    // taken from it at creation.
    rt.SetUtcNow(sys_days{year{2026} / 12 / 22} + hours{12});
    auto record = NewRecord();
    // No test code has called Save at this point, so finding text under the key shows that
    // creation stores the record by itself.
    Json stored = Json::parse(store.GetString("AnalyticsModule_User_Data"));
    std::vector<std::string> names;
    // The names are gathered in the order the parsed object yields them and compared as a
    // sequence, so moving, adding or dropping a member fails the test, not just renaming one.
    for (auto it = stored.begin(); it != stored.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "storeKey", "appName", "deviceId", "deviceType", "idfa_gaid", "cohortDateTime", "cohortDay",
                         "cohortDayNumber", "cohortYearNumber", "cohortWeekday", "cohortWeekNumber", "startVersion",
                         "appVersion", "sessionCount", "sessionDuringDayCount", "daysAfterInstall",
                         "activeDaysAfterInstall", "timeSpentInGame", "installParamChanged", "isNewUser",
                         "lastSessionDateTime", "pauseSessionDateTime", "hasOpenSession", "lastSeen", "hasPausedTime"}));
    Engine::Device& device = rt->Static<Engine::Device>();
    // Dates are stored as the 64-bit integer from ToBinary, not as text. Only cohortDay holds a
    // readable date.
    int64_t now = At(2026, 12, 22, 12).ToBinary();
    EXPECT_EQ(stored["storeKey"], "AnalyticsModule_User_Data");
    EXPECT_EQ(stored["appName"], device.ProductName());
    EXPECT_EQ(stored["deviceId"], device.DeviceIdentifier());
    // The diagonal is sqrt(1280² + 720²), about 1469 pixels. Divided by 96 that is about 15.3
    // inches, well over the 7 inch limit for a phone.
    EXPECT_EQ(stored["deviceType"], "tab");  // the headless 1280 x 720 screen at 96 dpi
    EXPECT_EQ(stored["idfa_gaid"], "");
    EXPECT_EQ(stored["cohortDateTime"].get<int64_t>(), now);
    EXPECT_EQ(stored["cohortDay"], "2026-12-22");
    // Days count from 1: the eleven months before December 2026 have 334 days, and 334 + 22 = 356.
    EXPECT_EQ(stored["cohortDayNumber"], 356);
    EXPECT_EQ(stored["cohortYearNumber"], 2026);
    EXPECT_EQ(stored["cohortWeekday"], 2);  // a Tuesday
    // 2026 began on a Thursday, so week 1 is only January 1 to 4 and week 2 starts on Monday the
    // 5th. Monday December 21 is day 355, and (355 - 5) / 7 = 50 weeks after that, which gives 52.
    EXPECT_EQ(stored["cohortWeekNumber"], 52);
    EXPECT_EQ(stored["startVersion"], device.Version());
    EXPECT_EQ(stored["appVersion"], device.Version());
    // An unset date is stored as 0 as well, which is why pauseSessionDateTime stands among the
    // counters. The streamed name tells which member failed.
    for (const char* zero : {"sessionCount", "sessionDuringDayCount", "daysAfterInstall", "activeDaysAfterInstall",
                             "timeSpentInGame", "pauseSessionDateTime", "lastSeen"})
        EXPECT_EQ(stored[zero], 0) << zero;
    EXPECT_EQ(stored["installParamChanged"], "");
    EXPECT_EQ(stored["isNewUser"], true);
    // Unlike the pause time, the last session time starts at the moment of creation, although no
    // session is open yet.
    EXPECT_EQ(stored["lastSessionDateTime"].get<int64_t>(), now);
    EXPECT_EQ(stored["hasOpenSession"], false);
    EXPECT_EQ(stored["hasPausedTime"], false);
}

TEST_F(UserDataFixture, CohortTakesTheUtcDateWhateverTheLocalZone) {
    const char* previous = std::getenv("TZ");
    // The text is copied before setenv runs, since changing the variable may invalidate the
    // pointer from getenv. Afterwards that pointer serves only to tell whether the variable
    // existed.
    std::string saved = previous ? previous : "";
    // POSIX zone names of this form have the sign reversed, so "GMT-14" lies east of Greenwich.
    // The C library picks up the change through tzset.
    setenv("TZ", "Etc/GMT-14", 1);  // local time is 14 hours ahead: already the next day
    tzset();
    // In the local zone this instant is 13:59:30 on January 1, 2027. Code using local time would
    // give year 2027, day 1 and weekday 5 in place of the values expected below.
    rt.SetUtcNow(sys_days{year{2026} / 12 / 31} + hours{23} + minutes{59} + seconds{30});
    auto record = NewRecord();
    // The environment belongs to the whole process, so it is put back before the checks. A
    // variable that was absent is removed, not set to an empty text.
    if (previous) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(record->cohortDay, "2026-12-31");
    EXPECT_EQ(record->cohortYearNumber, 2026);
    EXPECT_EQ(record->cohortDayNumber, 365);
    EXPECT_EQ(record->cohortWeekday, 4);
}

// Sunday is 7 rather than 0, and the late hour in the last case shows that the time of day has no
// influence.
TEST(AnalyticsUserDataCalendar, WeekdayNumbersRunFromMondayOne) {
    EXPECT_EQ(AnalyticsUserData::GetWeekdayNumber(At(2023, 1, 1)), 7);  // Sunday
    EXPECT_EQ(AnalyticsUserData::GetWeekdayNumber(At(2023, 1, 2)), 1);  // Monday
    EXPECT_EQ(AnalyticsUserData::GetWeekdayNumber(At(2023, 1, 7, 23, 59)), 6);
}

TEST(AnalyticsUserDataCalendar, WeekNumbersStartOnMondayWithWeekOneHoldingJanuaryFirst) {
    struct Case {
        DateTime date;
        int week;
    };
    // These are not ISO weeks: January 1, 2022 was a Saturday and still counts as week 1. Week 54
    // needs a leap year starting on Sunday: in 2012 week 2 began on January 2, and day 366 is (366
    // - 2) / 7 = 52 weeks later.
    const Case cases[] = {
        {At(2023, 1, 1), 1},   {At(2023, 1, 2), 2},   {At(2024, 1, 1), 1},  {At(2024, 1, 7), 1},
        {At(2024, 1, 8), 2},   {At(2022, 1, 1), 1},   {At(2022, 1, 3), 2},  {At(2026, 12, 22), 52},
        {At(2012, 12, 30), 53}, {At(2012, 12, 31), 54},  // a leap year that began on a Sunday
    };
    for (const Case& c : cases) EXPECT_EQ(AnalyticsUserData::GetWeekNumber(c.date), c.week) << c.date.ToDateText();
}

TEST(AnalyticsUserDataCalendar, DeviceClassFromTheScreenDiagonal) {
    struct Case {
        int width, height;
        float dpi;
        const char* type;
    };
    // A height of 0 makes the diagonal equal to the width, so 700 / 100 hits the limit exactly.
    // Seven inches is still a phone, and 7.01 is already a tablet.
    const Case cases[] = {
        {1080, 1920, 480, "phone"},  // about 4.6 inches
        {1600, 2560, 240, "tab"},    // about 12.6 inches
        {700, 0, 100, "phone"},      // exactly 7.0 inches
        {701, 0, 100, "tab"},
        {1080, 1920, 0, "tab"},      // no density: infinite diagonal
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalyticsUserData::GetDeviceType(c.width, c.height, c.dpi), c.type) << c.width << "x" << c.height;
}

TEST_F(UserDataFixture, PopulateAddsTheModulePropertiesInOrder) {
    auto record = NewRecord();
    // A new record has an empty advertising identifier, so it is filled in here to see that
    // Populate passes on the current value.
    record->idfa_gaid = "ad-id";
    ValueDictionary d;
    record->Populate(d);
    using K = UserData_AnalyticsModule;
    std::vector<std::string> keys;
    for (const auto& e : d) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "uuid", "idfa_gaid", "cohort_day", "cohort_day_number",
                                              "cohort_year_number", "cohort_weekday", "cohort_week_number",
                                              "start_version", "device_type", "app_version", "session",
                                              "days_after_install", "active_days_after_install", "time_spent_in_game",
                                              "install_parameters_updated", "analytics_module_version"}));
    // Zero counts and empty texts are still reported, so the set of keys is the same for a
    // brand-new user.
    EXPECT_TRUE(HasEntry(d, K::SESSION_COUNT, AnyValue(0)));
    EXPECT_TRUE(HasEntry(d, K::DAYS_AFTER_INSTALL, AnyValue(0)));
    EXPECT_TRUE(HasEntry(d, K::INSTALL_PARAMETERS_UPDATED, AnyValue("")));
    EXPECT_TRUE(HasEntry(d, K::ANALYTICS_MODULE_VERSION, AnyValue("2.7.7")));
    EXPECT_TRUE(HasEntry(d, K::IDFA_GAID, AnyValue("ad-id")));
    // No clock was set in this test, so the day number is compared with the record itself and not
    // with a fixed value.
    EXPECT_TRUE(HasEntry(d, K::COHORT_DAY_NUMBER, AnyValue(record->cohortDayNumber)));
}

TEST_F(UserDataFixture, ValidationStopsAtTheFirstProblem) {
    struct Case {
        // Each function breaks a fresh record in one way, except the last, which breaks two
        // members to show which check comes first.
        std::function<void(AnalyticsUserData&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {[](auto& r) { r.appName = " "; }, "appName is invalid"},
        {[](auto& r) { r.deviceId.clear(); }, "deviceId is invalid"},
        {[](auto& r) { r.cohortDay = "\t"; }, "cohortDay is invalid"},
        {[](auto& r) { r.startVersion.clear(); }, "startVersion is invalid"},
        {[](auto& r) { r.cohortDayNumber = 0; }, "cohortDayNumber is invalid"},
        {[](auto& r) { r.cohortYearNumber = -1; }, "cohortYearNumber is invalid"},
        {[](auto& r) { r.appVersion.clear(); }, "appVersion is invalid"},
        {[](auto& r) { r.deviceType.clear(); }, "deviceType is invalid"},
        {[](auto& r) { r.deviceId = "\u00A0\u2003"; }, "deviceId is invalid"},  // Unicode blanks are blank too
        {[](auto& r) { r.appVersion = "\u3000"; }, "appVersion is invalid"},
        {[](auto& r) { r.sessionCount = -1; }, "session is invalid :: -1"},
        {[](auto& r) { r.timeSpentInGame = -5; }, "timeSpentInGame is invalid :: -5"},
        {[](auto& r) { r.appName.clear(), r.sessionCount = -1; }, "appName is invalid"},
    };
    for (const Case& c : cases) {
        // The damage is never saved, so each turn starts again from the valid stored record.
        auto record = NewRecord();
        c.damage(*record);
        // Loading may write log lines of its own. Clearing them leaves only what IsValid reports.
        rt.Log().ClearCaptured();
        EXPECT_FALSE(record->IsValid()) << c.message;
        // The whole list is compared, so a second error line would fail too. In the last case the
        // bad session count must stay unmentioned.
        EXPECT_EQ(Lines(rt, LogLevel::Error), std::vector<std::string>{Tagged(c.message)});
    }
    auto fine = NewRecord();
    fine->idfa_gaid.clear();
    fine->cohortWeekday = -3;  // not checked
    EXPECT_TRUE(fine->IsValid());
}

TEST_F(UserDataFixture, AStoredRecordThatFailsValidationMakesANewUser) {
    auto record = NewRecord();
    record->sessionCount = -1;
    // Clearing the flag first makes the later check meaningful: it can only be true again if the
    // stored record was thrown away.
    record->isNewUser = false;
    record->Save();
    rt.Log().ClearCaptured();
    auto again = NewRecord();
    EXPECT_TRUE(again->isNewUser);
    EXPECT_EQ(again->sessionCount, 0);
    auto errors = Lines(rt, LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], Tagged("session is invalid :: -1"));
    // rfind with start position 0 matches only at the beginning, so this is a prefix test. The
    // rest of the line holds the record's own text.
    EXPECT_EQ(errors[1].rfind(Tagged("Old user, but data is not valid!\nuserData: [UserData] lastLoginDateTime:"), 0), 0u);
}

TEST_F(UserDataFixture, TextFormLeadsWithTheSummaryLines) {
    // The minutes are non-zero so that the expected text shows them padded to two digits, as in
    // 12:05:00.
    rt.SetUtcNow(sys_days{year{2026} / 12 / 22} + hours{12} + minutes{5});
    auto r = NewRecord();
    // The summary leaves out members such as the weekday and week number. They still appear in the
    // JSON that follows the blank line.
    std::string expected = "[UserData] lastLoginDateTime:2026-12-22 12:05:00\nappName:" + r->appName +
                           " | deviceId:" + r->deviceId + " | cohortDay:2026-12-22 | cohortDayNumber:356 | "
                           "cohortYearNumber:2026 | startVersion:" + r->startVersion + "\nappVersion:" + r->appVersion +
                           " | deviceType:tab | session:0 | daysAfterInstall:0 | timeSpentInGame:0\n\n" + r->ToJson();
    EXPECT_EQ(r->ToString(), expected);
}

}  // namespace
}  // namespace AnalyticsTesting
