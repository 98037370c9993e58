/*
 * Holds the rules of the persisted user record: its first values, its validity checks, the user
 * properties it contributes and its stored fields. InitializeUserData fixes the cohort and the
 * start version, while the session tracker and its logic later change the counters, stamps and
 * appVersion. VisitFields covers the whole state, and Populate exposes a smaller set under
 * separate keys. A new field therefore needs a line in VisitFields to be stored and one in
 * Populate to go out with events.
 */
#include "modules/analytics/AnalyticsUserData.h"

#include <cmath>

#include <fmt/format.h>

#include "modules/analytics/UserData_AnalyticsModule.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "modules/analytics/core/WhiteSpace.h"
#include "platform/device/Device.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

namespace {

bool Invalid(std::string_view message) {
    AnalyticsDebug::LogError(message);
    return false;
}

}  // namespace

void AnalyticsUserData::InitializeUserData() {
    Engine::Device& device = Engine::CurrentRuntime().Static<Engine::Device>();
    // One reading of the clock feeds the cohort fields, so they agree even when the record is
    // created around midnight.
    DateTime now = DateTime::UtcNow();
    lastSessionDateTime = now.ToBinary();
    appName = device.ProductName();
    cohortDateTime = now.ToBinary();
    cohortDay = now.ToDateText();
    cohortDayNumber = now.DayOfYear();
    cohortYearNumber = now.Year();
    cohortWeekday = GetWeekdayNumber(now);
    cohortWeekNumber = GetWeekNumber(now);
    startVersion = device.Version();
    deviceId = device.DeviceIdentifier();
    deviceType = GetDeviceType();
    appVersion = device.Version();
    activeDaysAfterInstall = 0;
    timeSpentInGame = 0;
    // The tracker's StartSession sends the first-launch event while this is true and then clears
    // it.
    isNewUser = true;
    installParamChanged.clear();
}

// Stops at the first broken rule and logs just that one. Zero passes for the session count and the
// play time, since a new record has both at 0. idfa_gaid is not checked: it starts empty and is
// set later through the tracker.
bool AnalyticsUserData::IsValid() {
    if (IsNullOrWhiteSpace(appName)) return Invalid("appName is invalid");
    if (IsNullOrWhiteSpace(deviceId)) return Invalid("deviceId is invalid");
    if (IsNullOrWhiteSpace(cohortDay)) return Invalid("cohortDay is invalid");
    if (IsNullOrWhiteSpace(startVersion)) return Invalid("startVersion is invalid");
    if (cohortDayNumber <= 0) return Invalid("cohortDayNumber is invalid");
    if (cohortYearNumber <= 0) return Invalid("cohortYearNumber is invalid");
    if (IsNullOrWhiteSpace(appVersion)) return Invalid("appVersion is invalid");
    if (IsNullOrWhiteSpace(deviceType)) return Invalid("deviceType is invalid");
    if (sessionCount < 0) return Invalid(fmt::format("session is invalid :: {}", sessionCount));
    if (timeSpentInGame < 0) return Invalid(fmt::format("timeSpentInGame is invalid :: {}", timeSpentInGame));
    return true;
}

// The pause and last-seen stamps, the session flags and sessionDuringDayCount are left out; the
// day count travels as event data of the session events instead.
void AnalyticsUserData::Populate(Engine::ValueDictionary& d) {
    using K = UserData_AnalyticsModule;
    d.Add(K::APP_NAME, appName);
    d.Add(K::DEVICE_ID, deviceId);
    d.Add(K::IDFA_GAID, idfa_gaid);
    d.Add(K::COHORT_DAY, cohortDay);
    d.Add(K::COHORT_DAY_NUMBER, cohortDayNumber);
    d.Add(K::COHORT_YEAR_NUMBER, cohortYearNumber);
    d.Add(K::COHORT_WEEKDAY, cohortWeekday);
    d.Add(K::COHORT_WEEK_NUMBER, cohortWeekNumber);
    d.Add(K::START_VERSION, startVersion);
    d.Add(K::DEVICE_TYPE, deviceType);
    d.Add(K::APP_VERSION, appVersion);
    d.Add(K::SESSION_COUNT, sessionCount);
    d.Add(K::DAYS_AFTER_INSTALL, daysAfterInstall);
    d.Add(K::ACTIVE_DAYS_AFTER_INSTALL, activeDaysAfterInstall);
    d.Add(K::TIME_SPENT_IN_GAME, timeSpentInGame);
    d.Add(K::INSTALL_PARAMETERS_UPDATED, installParamChanged);
    d.Add(K::ANALYTICS_MODULE_VERSION, ANALYTICS_MODULE_VERSION);
}

std::string AnalyticsUserData::ToString() {
    return fmt::format("[UserData] lastLoginDateTime:{}\n", DateTime::FromBinary(lastSessionDateTime).ToGeneralText()) +
           fmt::format("appName:{} | deviceId:{} | cohortDay:{} | cohortDayNumber:{} | cohortYearNumber:{} | "
                       "startVersion:{}\n",
                       appName, deviceId, cohortDay, cohortDayNumber, cohortYearNumber, startVersion) +
           fmt::format("appVersion:{} | deviceType:{} | session:{} | daysAfterInstall:{} | timeSpentInGame:{}\n\n",
                       appVersion, deviceType, sessionCount, daysAfterInstall, timeSpentInGame) +
           ToJson();
}

void AnalyticsUserData::VisitFields(RecordFields& f) {
    AUserData::VisitFields(f);
    // The quoted names are the keys of the stored record, so a renamed one would no longer match
    // data already saved.
    f.Text("appName", appName);
    f.Text("deviceId", deviceId);
    f.Text("deviceType", deviceType);
    f.Text("idfa_gaid", idfa_gaid);
    f.Long("cohortDateTime", cohortDateTime);
    f.Text("cohortDay", cohortDay);
    f.Int("cohortDayNumber", cohortDayNumber);
    f.Int("cohortYearNumber", cohortYearNumber);
    f.Int("cohortWeekday", cohortWeekday);
    f.Int("cohortWeekNumber", cohortWeekNumber);
    f.Text("startVersion", startVersion);
    f.Text("appVersion", appVersion);
    f.Int("sessionCount", sessionCount);
    f.Int("sessionDuringDayCount", sessionDuringDayCount);
    f.Int("daysAfterInstall", daysAfterInstall);
    f.Int("activeDaysAfterInstall", activeDaysAfterInstall);
    f.Int("timeSpentInGame", timeSpentInGame);
    f.Text("installParamChanged", installParamChanged);
    f.Bool("isNewUser", isNewUser);
    f.Long("lastSessionDateTime", lastSessionDateTime);
    f.Long("pauseSessionDateTime", pauseSessionDateTime);
    f.Bool("hasOpenSession", hasOpenSession);
    f.Long("lastSeen", lastSeen);
    f.Bool("hasPausedTime", hasPausedTime);
}

int AnalyticsUserData::GetWeekdayNumber(DateTime dateTime) {
    int w = dateTime.DayOfWeek();  // Sunday 0
    return w == 0 ? 7 : w;
}

int AnalyticsUserData::GetWeekNumber(DateTime dateTime) {
    int d = dateTime.DayOfYear() - 1;
    int w = dateTime.DayOfWeek();
    // Steps back from this weekday by the days since 1 January, modulo 7, to find the weekday of 1
    // January; the result lies between -6 and 6.
    int jan1 = w - (d % 7);
    // Days from the Monday that starts week 1 to 1 January. Adding 14 keeps the operand positive,
    // since % in C++ keeps the sign. For Sunday 2 January 2022, d is 1 and w is 0, so jan1 is -1
    // (Saturday) and offset is 5: (1 + 5) / 7 + 1 gives week 1, while Monday the 3rd gives (2 + 5)
    // / 7 + 1 = 2.
    int offset = ((jan1 - 1 + 14) % 7 + 7) % 7;
    return (d + offset) / 7 + 1;
}

std::string AnalyticsUserData::GetDeviceType() {
    Engine::Device& device = Engine::CurrentRuntime().Static<Engine::Device>();
    return GetDeviceType(device.ScreenWidth(), device.ScreenHeight(), device.ScreenDpi());
}

std::string AnalyticsUserData::GetDeviceType(int width, int height, float dpi) {
    // Pixels divided by dots per inch give inches: 1080 x 1920 at 400 dpi is 2.7 by 4.8, a
    // diagonal of about 5.5, so a phone. Exactly 7 is still a phone.
    float w = float(width) / dpi;
    float h = float(height) / dpi;
    float diagonal = std::sqrt(w * w + h * h);
    return diagonal > 7.0f ? "tab" : "phone";
}

}  // namespace QModules::Analytics
