/*
 * Ties a game object to the room: it knows who owns the object, streams the state of its observers
 * and runs the remote calls that arrive for it. Assign sets id and creator, then Awake collects
 * the observers and registers the view with the RoomClient, and OnDestroy takes it out again.
 * Serialize visits the observers in list order for writing and reading alike, and Invoke checks
 * the sender before it looks for handlers.
 */
#include "platform/net/NetworkView.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/assets/FieldVisitor.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

RoomClient* NetworkView::Client() const { return &GetRuntime().Static<RoomClient>(); }

NetworkView* NetworkView::Get(const Component& component) {
    return component.GetGameObject().GetComponentInParent<NetworkView>(true);
}

// A scene view has no fixed owner: it belongs to the room's current host and changes hands with
// it. Outside a room the local actor owns it. Other views stay with their creator.
int NetworkView::OwnerActorNr() const {
    if (!IsSceneView()) return m_creator;
    const RoomClient* client = Client();
    const NetRoomInfo* room = client->CurrentRoom();
    return room ? room->MasterClientId : client->LocalActor();
}

bool NetworkView::IsMine() const {
    const RoomClient* client = Client();
    if (client->IsOfflineMode()) return true;
    // A view without an id is treated like a scene view: ours outside a room, the host's inside
    // one.
    if (IsSceneView() || m_viewId == 0) return !client->InRoom() || client->IsMasterClient();
    return m_creator == client->LocalActor();
}

void NetworkView::VisitFields(FieldVisitor& v) {
    v.Field("viewID", m_viewId);
    v.Field("observed", m_observedObjects);
}

void NetworkView::Awake() {
    // Runs before the id checks, so a view that is not registered still has its observers.
    CollectObserved();
    if (m_viewId == 0) return;
    // Outside the scene range a creator is required, so Assign has to run before Awake for such a
    // view. Otherwise the error is logged and the view stays unregistered.
    if (m_viewId < 0 || (m_creator == 0 && !IsSceneView())) {
        GetRuntime().Log().Error(fmt::format("network view id {} is not a scene view id (1..{})", m_viewId,
                                             VIEW_ID_BLOCK - 1),
                                 this);
        return;
    }
    Client()->RegisterView(*this);
    m_registered = true;
}

void NetworkView::OnDestroy() {
    // Only a view that Awake registered is taken out, so one with id 0 or a rejected id leaves the
    // client's table alone.
    if (m_registered) Client()->UnregisterView(*this);
    m_registered = false;
}

void NetworkView::Assign(int viewId, int creator, NetList instantiationData) {
    m_viewId = viewId;
    m_creator = creator;
    m_instantiationData = std::move(instantiationData);
}

void NetworkView::CollectObserved() {
    for (auto& ref : m_observedObjects) {
        GameObject* object = ref.Get();
        if (!object) continue;
        for (auto& c : object->Components())
            if (auto* observer = dynamic_cast<INetObservable*>(c.get())) AddObserved(*observer);
    }
}

void NetworkView::AddObserved(INetObservable& observer) {
    for (auto& o : m_observers)
        if (o.observer == &observer) return;
    // An observer need not be a Component. The reference is then made from null and only the raw
    // pointer is kept, so such an observer must call RemoveObserved before it is destroyed.
    Component* component = dynamic_cast<Component*>(&observer);
    m_observers.push_back(Observer{Ref<Component>(component), &observer});
}

void NetworkView::RemoveObserved(INetObservable& observer) {
    std::erase_if(m_observers, [&](const Observer& o) { return o.observer == &observer; });
}

bool NetworkView::HasObserved() const {
    for (auto& o : m_observers)
        if (!o.component.WasSet() || o.component) return true;
    return false;
}

void NetworkView::Serialize(NetStream& stream, const NetMessageInfo& info) {
    for (auto& o : m_observers) {
        if (o.component.WasSet() && !o.component) continue;
        // After a failed read the position in the record can't be relied on, so the remaining
        // observers keep their state instead of taking default values.
        if (stream.IsReading() && stream.Failed()) return;
        if (o.component) GetRuntime().Invoke(*o.component, [&] { o.observer->OnSerializeNetworkView(stream, info); });
        else o.observer->OnSerializeNetworkView(stream, info);
    }
}

bool NetworkView::RpcWith(const std::string& method, std::optional<RpcTarget> target, NetList args) {
    return Client()->SendRpc(*this, method, target, std::move(args));
}

// The method's name stays in m_rpcs even when its handler list becomes empty, which is why Invoke
// tests for both cases.
void NetworkView::UnregisterRpcs(const Component& component) {
    for (auto& [name, handlers] : m_rpcs)
        std::erase_if(handlers, [&](const Handler& h) { return h.component.Raw() == &component; });
}

RpcSender NetworkView::RequiredSender(const std::string& method) const { return Client()->CallSender(method); }

bool NetworkView::SenderAllowed(const std::string& method, int sender, std::string& why) const {
    const RoomClient* client = Client();
    if (client->IsOfflineMode()) return true;
    switch (RequiredSender(method)) {
        case RpcSender::Anyone: return true;
        case RpcSender::Host: {
            const NetRoomInfo* room = client->CurrentRoom();
            // Without a room the host is taken as 0, so a sender with a real actor number is
            // turned down.
            int host = room ? room->MasterClientId : 0;
            if (sender == host) return true;
            why = fmt::format("only the host (actor {}) may send it", host);
            return false;
        }
        case RpcSender::Owner: {
            // For a scene view this is the host as well: with host 3, a call from actor 5 is
            // refused with "only the owner (actor 3) may send it".
            int owner = OwnerActorNr();
            if (sender == owner) return true;
            why = fmt::format("only the owner (actor {}) may send it", owner);
            return false;
        }
    }
    return true;
}

bool NetworkView::Invoke(const std::string& method, const NetList& args, const NetMessageInfo& info) {
    std::string why;
    if (!SenderAllowed(method, info.Sender, why)) {
        // The client decides per sender whether another warning is written; the call is dropped in
        // either case.
        if (Client()->AllowWarningAbout(info.Sender))
            GetRuntime().Log().Warning(
                fmt::format("dropped remote call '{}' on view {} from actor {}: {}", method, m_viewId, info.Sender, why),
                this);
        return false;
    }
    auto it = m_rpcs.find(method);
    if (it == m_rpcs.end() || it->second.empty()) {
        if (Client()->AllowWarningAbout(info.Sender))
            GetRuntime().Log().Warning(fmt::format("remote call '{}' on view {}: no component here has that method",
                                                   method, m_viewId),
                                       this);
        return false;
    }
    // A copy: a call may register or unregister methods.
    std::vector<Handler> handlers = it->second;
    bool any = false;
    for (auto& h : handlers) {
        Component* component = h.component.Get();
        if (!component) continue;
        std::string error;
        // Starts true, so a handler counts as having taken the call unless it returns false.
        bool ok = true;
        GetRuntime().Invoke(*component, [&] { ok = h.call(args, info, error); });
        if (!ok && Client()->AllowWarningAbout(info.Sender))
            GetRuntime().Log().Warning(
                fmt::format("dropped remote call '{}' on view {} from actor {}: {}", method, m_viewId, info.Sender, error),
                component);
        // One accepting handler is enough: with results false and true, Invoke warns about the
        // first and returns true.
        any = any || ok;
    }
    return any;
}

}  // namespace Engine
