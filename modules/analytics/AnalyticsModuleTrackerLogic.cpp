/*
 * Keeps the session counters and time stamps in the shared user-data record and computes the spans
 * between those stamps and the provider's time. StartSession sets the base to which later
 * UpdateTimeSpentInGame calls add. Changes stay in memory until Save is called.
 */
#include "modules/analytics/AnalyticsModuleTrackerLogic.h"

namespace QModules::Analytics {

AnalyticsModuleTrackerLogic::AnalyticsModuleTrackerLogic(std::shared_ptr<AnalyticsUserData> userData)
    : m_userData(std::move(userData)), m_timeSpentInGameOnSessionStart(m_userData->timeSpentInGame) {}

TimeSpan AnalyticsModuleTrackerLogic::CalculateTimeSpan(const ITimeProvider& timeProvider, int64_t lastBinaryTime) {
    return timeProvider.time() - DateTime::FromBinary(lastBinaryTime);
}

int64_t AnalyticsModuleTrackerLogic::GetLastPausedTime() const {
    return m_userData->hasPausedTime ? m_userData->pauseSessionDateTime : m_userData->lastSeen;
}

TimeSpan AnalyticsModuleTrackerLogic::CalculatePauseTime(const ITimeProvider& timeProvider) const {
    return CalculateTimeSpan(timeProvider, GetLastPausedTime());
}

TimeSpan AnalyticsModuleTrackerLogic::CalculateSessionTime(const ITimeProvider& timeProvider) const {
    return CalculateTimeSpan(timeProvider, m_userData->lastSessionDateTime);
}

void AnalyticsModuleTrackerLogic::EndSession() { m_userData->hasOpenSession = false; }

void AnalyticsModuleTrackerLogic::Save() { m_userData->Save(); }

void AnalyticsModuleTrackerLogic::StartSession(const ITimeProvider& timeProvider) {
    AnalyticsUserData& d = *m_userData;
    d.hasOpenSession = true;
    DateTime now = timeProvider.time();
    // The running total is not zeroed here, so each session needs a new object, as the tracker
    // gives it; a reused one would count earlier seconds twice.
    m_timeSpentInGameOnSessionStart = d.timeSpentInGame;
    d.sessionCount += 1;
    // The old start must be read before it is overwritten below. The year is compared too, so the
    // same day one year later is a new day. On a fresh record the stamp is the creation time, so a
    // first session on that day leaves activeDaysAfterInstall at 0 and makes sessionDuringDayCount
    // 1.
    DateTime previous = DateTime::FromBinary(d.lastSessionDateTime);
    bool newDay = now.DayOfYear() != previous.DayOfYear() || now.Year() != previous.Year();
    if (newDay) {
        d.activeDaysAfterInstall += 1;
        d.sessionDuringDayCount = 1;
    } else {
        d.sessionDuringDayCount += 1;
    }
    d.daysAfterInstall = d.cohortDateTime > 0 ? (now - DateTime::FromBinary(d.cohortDateTime)).Days() : 0;
    d.lastSessionDateTime = now.ToBinary();
    // A pause of an earlier session says nothing about this one: without this, a session of
    // this run closed after the fact would end at that older pause, before it began.
    d.hasPausedTime = false;
}

void AnalyticsModuleTrackerLogic::PauseSession(const ITimeProvider& timeProvider) {
    m_userData->pauseSessionDateTime = timeProvider.time().ToBinary();
    m_userData->hasPausedTime = true;
}

void AnalyticsModuleTrackerLogic::UpdateTimeSpentInGame(float deltaTime) {
    // Fractions add up in the float and are cut only from the sum: with a base of 100, sixty
    // frames of 0.02 seconds give 1.2 and store 101.
    m_internalTimeSpentInGame += deltaTime;
    m_userData->timeSpentInGame = m_timeSpentInGameOnSessionStart + int(m_internalTimeSpentInGame);
}

}  // namespace QModules::Analytics
