#pragma once
// The session arithmetic of the session tracker, on its record: session starts and pauses,
// sessions per day, active days, days since install and time spent in game. "Now" comes from
// a time provider, so a session can be closed at a past moment.

#include <memory>

#include "modules/analytics/AnalyticsUserData.h"
#include "modules/analytics/core/ITimeProvider.h"

namespace QModules::Analytics {

class AnalyticsModuleTrackerLogic {
public:
    explicit AnalyticsModuleTrackerLogic(std::shared_ptr<AnalyticsUserData> userData);

    void StartSession(const ITimeProvider& timeProvider);
    void PauseSession(const ITimeProvider& timeProvider);
    void EndSession();
    void Save();
    void UpdateTimeSpentInGame(float deltaTime);

    TimeSpan CalculateSessionTime(const ITimeProvider& timeProvider) const;
    TimeSpan CalculatePauseTime(const ITimeProvider& timeProvider) const;
    int64_t GetLastPausedTime() const;
    static TimeSpan CalculateTimeSpan(const ITimeProvider& timeProvider, int64_t lastBinaryTime);

private:
    std::shared_ptr<AnalyticsUserData> m_userData;
    float m_internalTimeSpentInGame = 0;
    int m_timeSpentInGameOnSessionStart = 0;
};

}  // namespace QModules::Analytics
