/*
 * Passes events and revenue from trackers to the handlers registered with the current runtime, or
 * holds them while there are none. All trackers of a runtime share one TrackerNotifications
 * object, which has separate handler lists for events and revenue but a single held list, so their
 * relative order is kept. Registering a handler does not deliver held items; that takes a call to
 * HandOverHeld, which sends each item through the same raise functions again.
 */
#include "modules/analytics/core/AScriptableTracker.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "modules/analytics/core/AnalyticsDebug.h"
#include "platform/runtime/Runtime.h"

namespace QModules::Analytics {

namespace {

// A handler list that is replaced as a whole: raising works on a snapshot, so a handler may add
// or remove handlers while the list is being raised.
template <class Handler>
class HandlerList {
public:
    using List = std::vector<std::pair<int, Handler>>;

    // Ids start at 1 and are not reused, so removing an id twice changes nothing.
    int Add(Handler handler) {
        int id = ++m_nextId;
        Update([&](List& list) { list.emplace_back(id, std::move(handler)); });
        return id;
    }
    void Remove(int id) {
        Update([&](List& list) { std::erase_if(list, [id](const auto& entry) { return entry.first == id; }); });
    }
    // Null until the first Add or Remove, which is why callers test the pointer before the list.
    std::shared_ptr<const List> Snapshot() const { return m_list; }

private:
    template <class Change>
    void Update(Change change) {
        // The change is made on a copy, so a raise in progress keeps its old list alive and
        // intact. A handler removed during a raise may therefore still be called in it, and one
        // added is first called in the next.
        auto next = std::make_shared<List>(m_list ? *m_list : List{});
        change(*next);
        m_list = std::move(next);
    }

    std::shared_ptr<const List> m_list;
    int m_nextId = 0;
};

// Events and revenue raised while nobody listens yet (a tracker used before the module has
// started) are kept, in the order raised, until the module asks for them.
struct HeldEvent {
    std::string eventName;
    // An optional, so that an event raised without a map is not confused with one raised with an
    // empty map.
    std::optional<Engine::ValueDictionary> eventData;
    ETrackingEndpoint endPoint;
};
struct HeldRevenue {
    std::string itemId;
    int quantity;
    float priceInUsd;
};
using HeldItem = std::variant<HeldEvent, HeldRevenue>;

struct TrackerNotifications {
    // Counts events and revenue together. Once 1000 are held, new items are dropped and the older
    // ones stay.
    static constexpr size_t MAX_HELD = 1000;

    HandlerList<AScriptableTracker<>::EventTrackedHandler> onEventTracked;
    HandlerList<AScriptableTracker<>::RevenueTrackedHandler> onRevenueTracked;

    std::vector<HeldItem> held;
    // Not reset by a hand-over, so the message appears once per runtime.
    bool heldOverflowLogged = false;

    void Hold(HeldItem item) {
        if (held.size() >= MAX_HELD) {
            if (!heldOverflowLogged)
                AnalyticsDebug::LogError("No analytics module listens; further events and revenue are dropped");
            heldOverflowLogged = true;
            return;
        }
        held.push_back(std::move(item));
    }
};

// The notifications belong to the runtime that is current on the calling thread; a thread
// without one (a worker) must not touch them.
TrackerNotifications& Notifications(std::string_view operation) {
    Engine::Runtime* runtime = Engine::Runtime::Current();
    if (!runtime)
        throw std::logic_error("AScriptableTracker::" + std::string(operation) +
                               " must be called on the main thread of a runtime; no runtime is current on this thread");
    return runtime->Static<TrackerNotifications>();
}

void RaiseEvent(TrackerNotifications& n, std::string_view eventName, const Engine::ValueDictionary* eventData,
                ETrackingEndpoint endPoint) {
    auto handlers = n.onEventTracked.Snapshot();
    // Looks at event handlers only: with a revenue handler alone registered, events are still
    // held.
    if (!handlers || handlers->empty()) {
        std::optional<Engine::ValueDictionary> copy;
        // The map is lent for the call only, so a held event needs a copy of its own.
        if (eventData) copy.emplace().CopyFrom(*eventData);
        n.Hold(HeldEvent{std::string(eventName), std::move(copy), endPoint});
        return;
    }
    for (const auto& [id, handler] : *handlers) handler(eventName, eventData, endPoint);
}

void RaiseRevenue(TrackerNotifications& n, std::string_view itemId, int quantity, float priceInUsd) {
    auto handlers = n.onRevenueTracked.Snapshot();
    if (!handlers || handlers->empty()) {
        n.Hold(HeldRevenue{std::string(itemId), quantity, priceInUsd});
        return;
    }
    for (const auto& [id, handler] : *handlers) handler(itemId, quantity, priceInUsd);
}

}  // namespace

int AScriptableTracker<void>::AddEventTrackedHandler(EventTrackedHandler handler) {
    return Notifications("AddEventTrackedHandler").onEventTracked.Add(std::move(handler));
}

void AScriptableTracker<void>::RemoveEventTrackedHandler(int id) {
    Notifications("RemoveEventTrackedHandler").onEventTracked.Remove(id);
}

int AScriptableTracker<void>::AddRevenueTrackedHandler(RevenueTrackedHandler handler) {
    return Notifications("AddRevenueTrackedHandler").onRevenueTracked.Add(std::move(handler));
}

void AScriptableTracker<void>::RemoveRevenueTrackedHandler(int id) {
    Notifications("RemoveRevenueTrackedHandler").onRevenueTracked.Remove(id);
}

void AScriptableTracker<void>::HandOverHeld() {
    TrackerNotifications& n = Notifications("HandOverHeld");
    // Taken first: an item that still finds nobody to hear it is held again, behind the rest.
    std::vector<HeldItem> held = std::exchange(n.held, {});
    // If E1, R1 and E2 are held and only an event handler is registered, E1 and E2 are delivered
    // and R1 is held again. Looping over n.held itself would break here, as Hold appends to it.
    for (const HeldItem& item : held) {
        if (const auto* event = std::get_if<HeldEvent>(&item))
            RaiseEvent(n, event->eventName, event->eventData ? &*event->eventData : nullptr, event->endPoint);
        else if (const auto* revenue = std::get_if<HeldRevenue>(&item))
            RaiseRevenue(n, revenue->itemId, revenue->quantity, revenue->priceInUsd);
    }
}

// Without a current runtime this returns 0, whereas the other static functions throw.
size_t AScriptableTracker<void>::HeldCount() {
    Engine::Runtime* runtime = Engine::Runtime::Current();
    const TrackerNotifications* n = runtime ? runtime->FindStatic<TrackerNotifications>() : nullptr;
    return n ? n->held.size() : 0;
}

void AScriptableTracker<void>::TrackEvent(std::string_view eventName, const Engine::ValueDictionary* eventData,
                                          ETrackingEndpoint endPoint) {
    RaiseEvent(Notifications("TrackEvent"), eventName, eventData, endPoint);
}

void AScriptableTracker<void>::TrackRevenue(std::string_view itemId, int quantity, float priceInUsd) {
    RaiseRevenue(Notifications("TrackRevenue"), itemId, quantity, priceInUsd);
}

void AScriptableTracker<void>::TrackProgressionEvent(EProgressionEvent progressionEvent,
                                                     const Engine::ValueDictionary* callbackParameters) {
    // Progression events go to the ADJUST endpoint whichever tracker sends them.
    TrackEvent(ProgressionEventName(progressionEvent), callbackParameters, ETrackingEndpoint::ADJUST);
}

}  // namespace QModules::Analytics
