#pragma once
// The one running instance of the analytics module: a hidden object that survives scene loads.
// It loads the settings, orders the trackers, creates one adapter per service, loads the
// install parameters and the pending queue, opens the session, and forwards pause, resume and
// quit to the session tracker. Events reach it only through the trackers' notifications:
//
//   tracker --onEventTracked--> session gate (held in memory until a session is open)
//     --> every tracker: OnBeforeTrackEvent, PopulateExtraEventData, user properties
//     --> install-parameters gate (persisted pending queue, one event per frame once open)
//     --> by endpoint: attribution | event analytics | product analytics (+ install parameters)

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/analytics/AdjustAdapter.h"
#include "modules/analytics/AmplitudeAdapter.h"
#include "modules/analytics/AnalyticsModuleTracker.h"
#include "modules/analytics/FacebookAdapter.h"
#include "modules/analytics/FirebaseAdapter.h"
#include "modules/analytics/InstallParameters.h"
#include "modules/analytics/TrackEventCacheDataQueue.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "modules/analytics/core/AScriptableTracker.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Task.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class AnalyticsModule final : public Engine::Behaviour {
public:
    static constexpr std::string_view STRING_NULL_VALUE = "__ANALYTICS_MODULE_NULL_VALUE";
    static constexpr std::string_view OBJECT_NAME = "__AnalyticsModule__";

    // Starts the module; the task completes when it runs (after the install-parameters wait) or
    // when the start failed (logged). `customUserId`, when not empty, becomes the product-
    // analytics user id. Never fails.
    static Engine::Task<void> Initialize(std::optional<std::string> customUserId = std::nullopt);
    static bool isInitialized();

    // All user properties the module would attach now. The same map on every call; its content
    // is replaced by the next call.
    static const Engine::ValueDictionary& GetAllUserData();
    // One user property, or null (also when absent, which is logged).
    static Engine::AnyValue GetUserData(std::string_view key);

    // --- module-internal, reachable for the module's own tests
    static AnalyticsModuleSettings* settings();
    static AnalyticsModule* instance();
    static std::string LogDictionary(const Engine::ValueDictionary& dict);

    TrackEventCacheDataQueue& pendingQueue() { return *m_eventsToTrack; }
    InstallParameters& installParameters() { return *m_installParameters; }
    AnalyticsModuleTracker& analyticsTracker() { return *m_analyticsTracker; }
    const std::vector<AScriptableTracker<>*>& trackers() const { return m_trackers; }
    size_t eventsBeforeSessionCount() const { return m_eventsBeforeSession.size(); }
    IAmplitudeAdapter& amplitude() { return *m_amplitude; }
    IFirebaseAdapter& firebase() { return *m_firebase; }
    IFacebookAdapter& facebook() { return *m_facebook; }
    IAdjustAdapter& adjust() { return *m_adjust; }

    // --- hooks
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    struct EventCache {
        std::string eventName;
        std::optional<Engine::ValueDictionary> eventData;
        ETrackingEndpoint endPoint;
        Engine::EventMoment moment;
    };

    static Engine::Task<void> InternalInitialize(std::optional<std::string> customUserId);
    Engine::Task<void> InstanceInitialize(std::optional<std::string> customUserId);
    void GetTrackers();
    void CreateAdapters(const std::optional<std::string>& customUserId);

    void OnEvenTracked(std::string_view eventName, const Engine::ValueDictionary* eventData, ETrackingEndpoint endPoint);
    void TrackEvent(std::string_view eventName, const Engine::ValueDictionary* eventData, ETrackingEndpoint endPoint,
                    Engine::EventMoment moment);
    void InternalTrackEvent(std::string_view eventName, Engine::ValueDictionary& userDataDict,
                            Engine::ValueDictionary& eventData, ETrackingEndpoint endPoint,
                            const Engine::EventMoment& moment);
    // Now, and the open session (none yet: 0, the session open when it is sent).
    Engine::EventMoment Now() const;
    int64_t OpenSessionId() const;
    void TrackRevenue(std::string_view itemId, int quantity, float priceInUSD);
    void OnAdjustAttributionChanged(const Engine::Attribution& attribution);
    void TrackPendingEvent();

    std::vector<EventCache> m_eventsBeforeSession;
    std::unique_ptr<TrackEventCacheDataQueue> m_eventsToTrack;
    Engine::ValueDictionary m_eventDataDict{1};
    Engine::ValueDictionary m_userDataDict{1};
    std::unique_ptr<IAmplitudeAdapter> m_amplitude;
    std::unique_ptr<IFirebaseAdapter> m_firebase;
    std::unique_ptr<IFacebookAdapter> m_facebook;
    std::unique_ptr<IAdjustAdapter> m_adjust;
    std::shared_ptr<InstallParameters> m_installParameters;
    AnalyticsModuleTracker* m_analyticsTracker = nullptr;
    std::vector<AScriptableTracker<>*> m_trackers;
    bool m_isApplicationPaused = false;

    int m_eventHandlerId = 0;
    int m_revenueHandlerId = 0;
};

}  // namespace QModules::Analytics
