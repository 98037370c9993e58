#pragma once
// The attribution service (Adjust) behind an adapter. The working form starts the SDK, carries
// every attribution from the SDK's thread to the main thread and hands it to the module, ends
// the wait for install parameters when none arrives in time, and forwards the events of the
// ADJUST endpoint with revenue and callback parameters (progression events once per install,
// only in the first days after install).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Task.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class AnalyticsModuleSettings;
class AnalyticsModuleTracker;
class InstallParameters;

class IAdjustAdapter {
public:
    virtual ~IAdjustAdapter() = default;
    virtual void Initialize(InstallParameters& installParameters) = 0;
    // `parameters` is the event's data; the revenue entries are taken out of it.
    virtual void TrackEvent(std::string_view eventName, Engine::ValueDictionary& parameters) = 0;
};

class AdjustAdapterEnabled final : public IAdjustAdapter {
public:
    static constexpr std::string_view PROGRESSION_EVENTS_TRACKED_KEY = "PROGRESSION_EVENTS_TRACKED_KEY";
    static constexpr std::string_view RECEIVER_OBJECT_NAME = "Adjust";
    static constexpr std::string_view URL_STRATEGY = "india";
    // Progression events go out only up to this many days after install.
    static constexpr int MAX_PROGRESSION_DAY = 3;

    using AttributionChanged = std::function<void(const Engine::Attribution&)>;

    AdjustAdapterEnabled(const AnalyticsModuleSettings& settings, AnalyticsModuleTracker& analyticsTracker,
                         AttributionChanged onAttributionChanged);
    ~AdjustAdapterEnabled() override;

    void Initialize(InstallParameters& installParameters) override;
    void TrackEvent(std::string_view eventName, Engine::ValueDictionary& parameters) override;

    // Called by the SDK on any thread: fulfils the current wait.
    void AttributionChangedDelegate(const Engine::Attribution& attribution);

    bool CanTrackEvent(std::string_view eventName);
    static bool IsProgressionEvent(std::string_view eventName);
    bool CanTrackProgressionEvent(std::string_view eventName);
    const std::vector<std::string>& progressionEventsTracked() const { return m_progressionEventsTracked; }

    static void TrackRevenue(Engine::AttributionEvent& event, Engine::ValueDictionary& parameters);
    static void AddCallbackParameters(Engine::AttributionEvent& event, const Engine::ValueDictionary& parameters);

private:
    // The hand-over point between the SDK's thread and the main thread. Attributions that come
    // while no wait is open (before the first, or during a hand-over) are kept in order, so none
    // is lost.
    struct Mailbox {
        std::mutex mutex;
        std::shared_ptr<Engine::TaskCompletionSource<Engine::Attribution>> current;
        bool currentFulfilled = false;
        std::deque<Engine::Attribution> backlog;

        void Deliver(const Engine::Attribution& attribution);
        Engine::Task<Engine::Attribution> NextWait();
        bool CurrentFulfilled();
        // Cancels the open wait, so the loop waiting on it ends and lets go of the mailbox.
        void Close();
    };

    Engine::Task<void> CheckForAttributionTimeout(InstallParameters& installParameters);
    Engine::Task<void> SynchronizeAttributionChangedWithMainThread(AttributionChanged onAttributionChanged);
    void TrackProgressionEvent(std::string_view eventName);

    const AnalyticsModuleSettings& m_settings;
    AnalyticsModuleTracker& m_analyticsTracker;
    AttributionChanged m_onAttributionChanged;
    std::vector<std::string> m_progressionEventsTracked;
    std::shared_ptr<Mailbox> m_attributionChangedCompletion = std::make_shared<Mailbox>();
    // The two routines outlive nothing: they stop when they wake after the adapter is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class AdjustAdapterDisabled final : public IAdjustAdapter {
public:
    // Lets events go at once, without install parameters.
    void Initialize(InstallParameters& installParameters) override;
    void TrackEvent(std::string_view, Engine::ValueDictionary&) override {}
};

}  // namespace QModules::Analytics
