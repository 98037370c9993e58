#include "modules/analytics/core/AScriptableTracker.h"

#include <mutex>
#include <optional>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

namespace {

// A handler list that is replaced as a whole, so readers never see it change under them and
// registration needs no lock.
template <class Handler>
class HandlerList {
public:
    using List = std::vector<std::pair<int, Handler>>;

    int Add(Handler handler) {
        int id = m_nextId.fetch_add(1) + 1;
        Update([&](List& list) { list.emplace_back(id, std::move(handler)); });
        return id;
    }
    void Remove(int id) {
        Update([&](List& list) { std::erase_if(list, [id](const auto& entry) { return entry.first == id; }); });
    }
    std::shared_ptr<const List> Snapshot() const { return m_list.load(); }

private:
    template <class Change>
    void Update(Change change) {
        std::shared_ptr<const List> current = m_list.load();
        for (;;) {
            auto next = std::make_shared<List>(current ? *current : List{});
            change(*next);
            if (m_list.compare_exchange_weak(current, std::shared_ptr<const List>(std::move(next)))) return;
        }
    }

    std::atomic<std::shared_ptr<const List>> m_list;
    std::atomic<int> m_nextId{0};
};

// Events and revenue raised while nobody listens yet (a tracker used before the module has
// started) are kept and handed to the first handler added, instead of being lost.
struct HeldEvent {
    std::string eventName;
    std::optional<Engine::ValueDictionary> eventData;
    ETrackingEndpoint endPoint;
};
struct HeldRevenue {
    std::string itemId;
    int quantity;
    float priceInUsd;
};

struct TrackerNotifications {
    static constexpr size_t MAX_HELD = 1000;

    HandlerList<AScriptableTracker<>::EventTrackedHandler> onEventTracked;
    HandlerList<AScriptableTracker<>::RevenueTrackedHandler> onRevenueTracked;

    std::mutex heldMutex;
    std::vector<HeldEvent> heldEvents;
    std::vector<HeldRevenue> heldRevenue;
    bool heldOverflowLogged = false;

    template <class Held>
    void Hold(std::vector<Held>& list, Held held) {
        std::lock_guard lock(heldMutex);
        if (list.size() >= MAX_HELD) {
            if (!heldOverflowLogged)
                AnalyticsDebug::LogError("No analytics module listens; further events and revenue are dropped");
            heldOverflowLogged = true;
            return;
        }
        list.push_back(std::move(held));
    }
    template <class Held>
    std::vector<Held> TakeHeld(std::vector<Held>& list) {
        std::lock_guard lock(heldMutex);
        return std::exchange(list, {});
    }
};

TrackerNotifications& Notifications() { return Engine::CurrentRuntime().Static<TrackerNotifications>(); }

}  // namespace

int AScriptableTracker<void>::AddEventTrackedHandler(EventTrackedHandler handler) {
    TrackerNotifications& n = Notifications();
    int id = n.onEventTracked.Add(handler);
    for (const HeldEvent& held : n.TakeHeld(n.heldEvents))
        handler(held.eventName, held.eventData ? &*held.eventData : nullptr, held.endPoint);
    return id;
}

void AScriptableTracker<void>::RemoveEventTrackedHandler(int id) { Notifications().onEventTracked.Remove(id); }

int AScriptableTracker<void>::AddRevenueTrackedHandler(RevenueTrackedHandler handler) {
    TrackerNotifications& n = Notifications();
    int id = n.onRevenueTracked.Add(handler);
    for (const HeldRevenue& held : n.TakeHeld(n.heldRevenue)) handler(held.itemId, held.quantity, held.priceInUsd);
    return id;
}

void AScriptableTracker<void>::RemoveRevenueTrackedHandler(int id) { Notifications().onRevenueTracked.Remove(id); }

void AScriptableTracker<void>::TrackEvent(std::string_view eventName, const Engine::ValueDictionary* eventData,
                                          ETrackingEndpoint endPoint) {
    TrackerNotifications& n = Notifications();
    auto handlers = n.onEventTracked.Snapshot();
    if (!handlers || handlers->empty()) {
        std::optional<Engine::ValueDictionary> copy;
        if (eventData) copy.emplace().CopyFrom(*eventData);
        n.Hold(n.heldEvents, HeldEvent{std::string(eventName), std::move(copy), endPoint});
        return;
    }
    for (const auto& [id, handler] : *handlers) handler(eventName, eventData, endPoint);
}

void AScriptableTracker<void>::TrackRevenue(std::string_view itemId, int quantity, float priceInUsd) {
    TrackerNotifications& n = Notifications();
    auto handlers = n.onRevenueTracked.Snapshot();
    if (!handlers || handlers->empty()) {
        n.Hold(n.heldRevenue, HeldRevenue{std::string(itemId), quantity, priceInUsd});
        return;
    }
    for (const auto& [id, handler] : *handlers) handler(itemId, quantity, priceInUsd);
}

void AScriptableTracker<void>::TrackProgressionEvent(EProgressionEvent progressionEvent,
                                                     const Engine::ValueDictionary* callbackParameters) {
    TrackEvent(ProgressionEventName(progressionEvent), callbackParameters, ETrackingEndpoint::ADJUST);
}

}  // namespace QModules::Analytics
