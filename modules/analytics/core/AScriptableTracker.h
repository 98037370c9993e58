#pragma once
// Trackers are the analytics module's extension point: settings assets listed in the module
// settings. Each owns one persisted user-data record (whose properties go with every event),
// may react to every event before it is sent, and sends its own events and revenue through the
// base, which raises module-wide notifications that the running module handles.
//
// AScriptableTracker<> is the untyped base the module works with; AScriptableTracker<T> adds
// the record of type T, loaded on first use.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/analytics/core/AUserData.h"
#include "modules/analytics/core/EProgressionEvent.h"
#include "modules/analytics/core/ETrackingEndpoint.h"
#include "modules/analytics/core/SessionInterruptionToken.h"
#include "modules/analytics/core/UserDataLoader.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

template <class T = void>
class AScriptableTracker;

template <>
class AScriptableTracker<void> : public Engine::SettingsAsset {
public:
    // (event name, event data or null, endpoint). The data is the tracker's own map, lent for
    // the call: a handler copies what it keeps.
    using EventTrackedHandler = std::function<void(std::string_view, const Engine::ValueDictionary*, ETrackingEndpoint)>;
    // (item id, quantity, price in USD)
    using RevenueTrackedHandler = std::function<void(std::string_view, int, float)>;

    AScriptableTracker() = default;
    ~AScriptableTracker() override = default;

    // Module-wide notifications of the current runtime. Main thread only: adding, removing and
    // raising on a thread where no runtime is current throws std::logic_error. Handlers may add
    // or remove handlers while they run. Adding returns an id for removal.
    static int AddEventTrackedHandler(EventTrackedHandler handler);
    static void RemoveEventTrackedHandler(int id);
    static int AddRevenueTrackedHandler(RevenueTrackedHandler handler);
    static void RemoveRevenueTrackedHandler(int id);

    // Events and revenue raised while no handler was registered are held (in the order raised)
    // until the module asks for them: this raises them again, to the handlers registered now. The
    // module calls it once its adapters exist and its session has started, so no held item meets
    // a half-built module. Items that still find no handler stay held.
    static void HandOverHeld();
    // How many items wait for the hand-over.
    static size_t HeldCount();

    SessionInterruptionToken& interruptionToken() { return m_interruptionToken; }

    // --- hooks, in slot order
    virtual int executionOrder() const { return 0; }
    // The tracker's record (called by the module).
    virtual AUserData& GetUserData() = 0;
    // Called once by the module after the session has started.
    virtual void Initialize() = 0;
    virtual void OnBeforeTrackEvent(std::string_view /*eventName*/) {}
    // May add entries to the event's data map.
    virtual void PopulateExtraEventData(std::string_view /*eventName*/, Engine::ValueDictionary& /*eventData*/) {}
    virtual void OnPauseChanged(bool /*paused*/) {}

protected:
    void TrackEvent(std::string_view eventName, const Engine::ValueDictionary* eventData, ETrackingEndpoint endPoint);
    void TrackRevenue(std::string_view itemId, int quantity, float priceInUsd);
    void TrackProgressionEvent(EProgressionEvent progressionEvent, const Engine::ValueDictionary* callbackParameters);

private:
    SessionInterruptionToken m_interruptionToken;
};

template <class T>
class AScriptableTracker : public AScriptableTracker<void> {
    static_assert(std::is_base_of_v<AUserData, T> && std::is_default_constructible_v<T>);

public:
    // The settings-store key of this tracker's record.
    virtual std::string storeKey() const = 0;

    AUserData& GetUserData() override { return *userData(); }

protected:
    // Loads the record on first use (and whenever none is kept); later reads keep it.
    const std::shared_ptr<T>& userData() {
        if (!m_userData) m_userData = UserDataLoader::Load<T>(storeKey());
        return m_userData;
    }
    void SetUserData(std::shared_ptr<T> record) { m_userData = std::move(record); }

    // Scratch map for the tracker's own events: clear, fill, pass to TrackEvent.
    Engine::ValueDictionary eventData;

private:
    std::shared_ptr<T> m_userData;
};

// A tracker that only sends events.
class NoUserDataScriptableTracker : public AScriptableTracker<EmptyUserData> {
public:
    static constexpr std::string_view STORE_KEY = "NO_USER_DATA";
    std::string storeKey() const override { return std::string(STORE_KEY); }
    void Initialize() override {}
};

}  // namespace QModules::Analytics
