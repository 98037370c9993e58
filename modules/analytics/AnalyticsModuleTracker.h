#pragma once
// The analytics module's own tracker: keeps the session history in AnalyticsUserData, decides
// when a session starts and ends, and sends the session events. Always runs first.

#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "modules/analytics/AnalyticsModuleTrackerLogic.h"
#include "modules/analytics/AnalyticsUserData.h"
#include "modules/analytics/core/AScriptableTracker.h"

namespace QModules::Analytics {

class AnalyticsModuleTracker : public AScriptableTracker<AnalyticsUserData> {
public:
    static constexpr std::string_view STORE_KEY = "AnalyticsModule_User_Data";
    static constexpr std::string_view LAUNCH_FIRST_TIME = "LAUNCH_FIRST_TIME";
    static constexpr std::string_view LAUNCH_SESSION_STARTED = "LAUNCH_SESSION_STARTED";
    static constexpr std::string_view LAUNCH_SESSION_COMPLETED = "LAUNCH_SESSION_COMPLETED";
    static constexpr std::string_view INSTALL_PARAMETERS_RECEIVED = "INSTALL_PARAMETERS_RECEIVED";

    std::string storeKey() const override { return std::string(STORE_KEY); }
    int executionOrder() const override { return INT_MIN; }
    void Initialize() override {}
    void OnBeforeTrackEvent(std::string_view eventName) override;

    bool hasOpenSession() { return userData()->hasOpenSession; }
    int daysAfterInstall() { return userData()->daysAfterInstall; }

    // Called by the module.
    void SetIDFA_GAID(std::string_view id);
    void StartSession();
    void PauseSession();
    void ResumeSession();
    void OnQuit();
    void UpdateTimeSpentInGame(float deltaTime);
    void OnInstallParametersReceived();

    // The record, for the module's user-data queries and for tests.
    AnalyticsUserData& record() { return *userData(); }

private:
    void EndPreviousSessionIfAppropriate(bool bypassPauseThreshold);
    void EndSession(const ITimeProvider& timeProvider);
    AnalyticsModuleTrackerLogic& Logic();

    std::unique_ptr<AnalyticsModuleTrackerLogic> m_logic;
};

}  // namespace QModules::Analytics
