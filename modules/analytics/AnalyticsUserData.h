#pragma once
// The session tracker's persisted record ("AnalyticsModule_User_Data"): who the user is, when
// and with which version they installed (the cohort, in UTC), and the running session history.
// Its properties go with every product-analytics event.

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/analytics/core/AUserData.h"
#include "modules/analytics/core/DateTime.h"

namespace QModules::Analytics {

class AnalyticsUserData final : public AUserData {
public:
    static constexpr std::string_view ANALYTICS_MODULE_VERSION = "2.7.7";

    // Persisted, in this order (after storeKey). Date stamps are DateTime binary values.
    std::string appName;
    std::string deviceId;
    std::string deviceType;
    std::string idfa_gaid;
    int64_t cohortDateTime = 0;
    std::string cohortDay;
    int32_t cohortDayNumber = 0;
    int32_t cohortYearNumber = 0;
    int32_t cohortWeekday = 0;
    int32_t cohortWeekNumber = 0;
    std::string startVersion;
    std::string appVersion;
    int32_t sessionCount = 0;
    int32_t sessionDuringDayCount = 0;
    int32_t daysAfterInstall = 0;
    int32_t activeDaysAfterInstall = 0;
    int32_t timeSpentInGame = 0;
    std::string installParamChanged;
    bool isNewUser = false;
    int64_t lastSessionDateTime = 0;
    int64_t pauseSessionDateTime = 0;
    bool hasOpenSession = false;
    int64_t lastSeen = 0;
    bool hasPausedTime = false;

    void InitializeUserData() override;
    bool IsValid() override;
    void Populate(Engine::ValueDictionary& dictionary) override;
    std::string ToString() override;
    void VisitFields(RecordFields& fields) override;

    // Monday 1 .. Sunday 7.
    static int GetWeekdayNumber(DateTime dateTime);
    // Weeks start on Monday; week 1 holds 1 January (not the ISO week).
    static int GetWeekNumber(DateTime dateTime);
    // "tab" when the screen's diagonal is over 7 inches, else "phone".
    static std::string GetDeviceType();
    static std::string GetDeviceType(int width, int height, float dpi);
};

}  // namespace QModules::Analytics
