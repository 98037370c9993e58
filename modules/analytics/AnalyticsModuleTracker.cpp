/*
 * Turns app start, pause, resume and quit into session records and session events. A session left
 * open by an earlier run, or by too long a pause, is closed at its last known moment of activity
 * before a new one begins. The logic object does the time arithmetic on the same shared record
 * that this tracker saves. StartSession opens the session before it sends, and EndSession sends
 * before it closes, because OnBeforeTrackEvent logs an error when no session is open.
 */
#include "modules/analytics/AnalyticsModuleTracker.h"

#include <fmt/format.h>

#include "modules/analytics/AnalyticsStatics.h"
#include "modules/analytics/core/AnalyticsDebug.h"
#include "platform/device/Device.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

AnalyticsModuleTrackerLogic& AnalyticsModuleTracker::Logic() {
    // Only reached before the first session start if a caller skips the module's order; the
    // record is the same either way.
    if (!m_logic) m_logic = std::make_unique<AnalyticsModuleTrackerLogic>(userData());
    return *m_logic;
}

void AnalyticsModuleTracker::SetIDFA_GAID(std::string_view id) { userData()->idfa_gaid = std::string(id); }

void AnalyticsModuleTracker::StartSession() {
    m_logic = std::make_unique<AnalyticsModuleTrackerLogic>(userData());
    EndPreviousSessionIfAppropriate(true);
    m_logic->StartSession(UtcNowProvider::instance());
    AnalyticsUserData& d = *userData();
    d.appVersion = Engine::CurrentRuntime().Static<Engine::Device>().Version();
    if (d.isNewUser) {
        TrackEvent(LAUNCH_FIRST_TIME, nullptr, ETrackingEndpoint::AMPLITUDE);
        d.isNewUser = false;
    }
    // EndSession may have filled this same dictionary a moment ago; clearing it keeps the old
    // session_time out of this event.
    eventData.Clear();
    eventData.Add("session_during_day", d.sessionDuringDayCount);
    TrackEvent(LAUNCH_SESSION_STARTED, &eventData, ETrackingEndpoint::AMPLITUDE);
    d.Save();
}

void AnalyticsModuleTracker::PauseSession() {
    Logic().PauseSession(UtcNowProvider::instance());
    Logic().Save();
}

void AnalyticsModuleTracker::ResumeSession() {
    EndPreviousSessionIfAppropriate(false);
    if (!userData()->hasOpenSession) StartSession();
}

// With the bypass set, as on a start, an open session is closed however short the pause; otherwise
// a pause of exactly maxSessionPauseTime still keeps it open. The end is set back to the pause: a
// session begun at 10:00, paused at 10:20 and closed on resume at 11:00 lasts 1200 seconds, not
// 3600.
void AnalyticsModuleTracker::EndPreviousSessionIfAppropriate(bool bypassPauseThreshold) {
    if (!userData()->hasOpenSession) return;
    double pause = Logic().CalculatePauseTime(UtcNowProvider::instance()).TotalSeconds();
    if (pause <= double(AnalyticsSettingsOrDefaults().maxSessionPauseTime) && !bypassPauseThreshold) return;
    EndSession(CustomTimeProvider(DateTime::FromBinary(Logic().GetLastPausedTime())));
}

void AnalyticsModuleTracker::EndSession(const ITimeProvider& timeProvider) {
    TimeSpan span = Logic().CalculateSessionTime(timeProvider);
    eventData.Clear();
    eventData.Add("session_time", span.TotalSeconds());
    eventData.Add("session_during_day", userData()->sessionDuringDayCount);
    TrackEvent(LAUNCH_SESSION_COMPLETED, &eventData, ETrackingEndpoint::AMPLITUDE);
    Logic().EndSession();
    Logic().Save();
}

void AnalyticsModuleTracker::OnQuit() {
    AnalyticsDebug::Log(
        fmt::format("{} :: {} = {}", "OnApplicationQuit", "hasOpenSession", userData()->hasOpenSession ? "True" : "False"));
    EndSession(UtcNowProvider::instance());
}

void AnalyticsModuleTracker::UpdateTimeSpentInGame(float deltaTime) { Logic().UpdateTimeSpentInGame(deltaTime); }

void AnalyticsModuleTracker::OnBeforeTrackEvent(std::string_view eventName) {
    AnalyticsUserData& d = *userData();
    if (!d.hasOpenSession)
        AnalyticsDebug::LogError(fmt::format(
            "The event '{}' happened BEFORE Session Start! Please report this to the Core Team and try to find "
            "reproduction steps.",
            eventName));
    // GetLastPausedTime falls back on this stamp when no pause is recorded, so it is saved with
    // the event in case the app ends without notice.
    d.lastSeen = UtcNowProvider::instance().time().ToBinary();
    d.Save();
}

void AnalyticsModuleTracker::OnInstallParametersReceived() {
    AnalyticsUserData& d = *userData();
    // Set before the two events, because Populate adds this date to the user properties.
    d.installParamChanged = UtcNowProvider::instance().time().ToDateText();
    d.Save();
    TrackEvent(INSTALL_PARAMETERS_RECEIVED, nullptr, ETrackingEndpoint::AMPLITUDE);
    TrackEvent(INSTALL_PARAMETERS_RECEIVED, nullptr, ETrackingEndpoint::ADJUST);
}

}  // namespace QModules::Analytics
