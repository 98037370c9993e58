#pragma once
// Identity of an object across the room: a view id unique in the room and the owner's actor
// number. Remote calls go to a view by method name and reach every component of the view's
// object that registered that method; observed components stream their state through it.
//
// Scene objects carry a fixed "viewID" (1..999) in their scene file and belong to the room's
// host; objects created over the network get ids from their creator's block and belong to it.
//
//   void Limb::Awake() {
//       networkView->RegisterRpc("OnDetachedRPC", this, &Limb::OnDetachedRPC);  // (Vec2, float)
//   }
//   networkView->RPC("OnDetachedRPC", direction, force);  // to the target in the table
//
// A method may end with a `const NetMessageInfo&` parameter to learn the sender. Who may send a
// method, and where it goes, is the room client's table of remote calls and nothing else: calls
// from anyone the table does not allow are dropped with a warning, before any component sees
// them. A method the table does not name may come from anyone and needs a target at the call.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/net/NetStream.h"
#include "platform/net/NetTypes.h"
#include "platform/runtime/GameObject.h"

namespace Engine {

class FieldVisitor;
class RoomClient;

// How a call's argument becomes the method's parameter.
template <class T>
struct RpcArg {
    static bool Read(const NetValue& value, T& out) { return value.Get(out); }
};
template <>
struct RpcArg<NetValue> {
    static bool Read(const NetValue& value, NetValue& out) { return out = value, true; }
};

class NetworkView final : public Behaviour {
public:
    // ---- identity ----
    int ViewID() const { return m_viewId; }
    bool IsSceneView() const { return IsSceneViewId(uint32_t(m_viewId)); }
    // The creator's actor number; for scene views, the current host's.
    int OwnerActorNr() const;
    int CreatorActorNr() const { return m_creator; }
    // The local participant owns it (always so offline).
    bool IsMine() const;
    const NetList& InstantiationData() const { return m_instantiationData; }

    // The view on this component's object or its nearest ancestor.
    static NetworkView* Get(const Component& component);

    // ---- remote calls ----
    // To the method's target in the table of remote calls. False when it went nowhere (logged,
    // e.g. over the server's message size limit); then it did not run here either.
    template <class... A>
    bool RPC(const std::string& method, const A&... args) {
        return RpcWith(method, std::nullopt, NetList{NetValue(args)...});
    }
    // To `target`, for a method outside the table (for one in it, the table's target holds).
    template <class... A>
    bool RPC(const std::string& method, RpcTarget target, const A&... args) {
        return RpcWith(method, target, NetList{NetValue(args)...});
    }
    bool RpcWith(const std::string& method, std::optional<RpcTarget> target, NetList args);

    template <class C, class... A>
    void RegisterRpc(const std::string& method, C* component, void (C::*fn)(A...));
    void UnregisterRpcs(const Component& component);
    bool HasRpc(const std::string& method) const { return m_rpcs.count(method) != 0; }

    // The method's sender rule from the room client's table of remote calls.
    RpcSender RequiredSender(const std::string& method) const;

    // ---- state stream ----
    void AddObserved(INetObservable& observer);
    void RemoveObserved(INetObservable& observer);
    bool HasObserved() const;

    // ---- editor fields ----
    void VisitFields(FieldVisitor& v);

    void Awake() override;
    void OnDestroy() override;

    // ---- used by the room client ----
    void Assign(int viewId, int creator, NetList instantiationData);
    // Runs the call on the registered components after the sender check; false when dropped.
    bool Invoke(const std::string& method, const NetList& args, const NetMessageInfo& info);
    void Serialize(NetStream& stream, const NetMessageInfo& info);
    // Whether `sender` may send `method` to this view.
    bool SenderAllowed(const std::string& method, int sender, std::string& why) const;

private:
    struct Handler {
        Ref<Component> component;
        std::function<bool(const NetList&, const NetMessageInfo&, std::string&)> call;
    };
    struct Observer {
        Ref<Component> component;
        INetObservable* observer;
    };

    RoomClient* Client() const;
    void CollectObserved();

    int m_viewId = 0;
    int m_creator = 0;
    bool m_registered = false;
    NetList m_instantiationData;
    std::map<std::string, std::vector<Handler>> m_rpcs;
    std::vector<Observer> m_observers;
    // Editor data.
    std::vector<Ref<GameObject>> m_observedObjects;  // their INetObservable components, in order
};

// ---- template ----

namespace rpc_detail {
template <class T>
inline constexpr bool IsInfo = std::is_same_v<std::decay_t<T>, NetMessageInfo>;

template <class... A>
constexpr size_t ArgumentCount() {
    return (size_t(0) + ... + (IsInfo<A> ? 0 : 1));
}

template <size_t I, class Tuple>
bool ReadOne(Tuple& values, const NetList& args, const NetMessageInfo& info, std::string& error) {
    using T = std::tuple_element_t<I, Tuple>;
    if constexpr (std::is_same_v<T, NetMessageInfo>) {
        std::get<I>(values) = info;
        return true;
    } else {
        if (RpcArg<T>::Read(args[I], std::get<I>(values))) return true;
        error = "argument " + std::to_string(I + 1) + " is a " + args[I].KindName();
        return false;
    }
}

template <class C, class... A, size_t... I>
bool Call(C* component, void (C::*fn)(A...), const NetList& args, const NetMessageInfo& info, std::string& error,
          std::index_sequence<I...>) {
    constexpr size_t wanted = ArgumentCount<A...>();
    if (args.size() != wanted) {
        error = std::to_string(args.size()) + " arguments, the method takes " + std::to_string(wanted);
        return false;
    }
    std::tuple<std::decay_t<A>...> values;
    bool ok = true;
    ((ok = ok && ReadOne<I>(values, args, info, error)), ...);
    if (!ok) return false;
    (component->*fn)(std::get<I>(values)...);
    return true;
}
}  // namespace rpc_detail

template <class C, class... A>
void NetworkView::RegisterRpc(const std::string& method, C* component, void (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<Component, C>, "remote-call methods belong to components");
    constexpr size_t count = sizeof...(A);
    if constexpr (count > 0) {
        // The message info, when wanted, comes last: the arguments map onto the first ones.
        constexpr bool onlyLast = (rpc_detail::ArgumentCount<A...>() == count) ||
                                  (rpc_detail::ArgumentCount<A...>() == count - 1 &&
                                   rpc_detail::IsInfo<std::tuple_element_t<count - 1, std::tuple<A...>>>);
        static_assert(onlyLast, "a NetMessageInfo parameter must be the last one");
    }
    m_rpcs[method].push_back(Handler{
        Ref<Component>(component),
        [component, fn](const NetList& args, const NetMessageInfo& info, std::string& error) {
            return rpc_detail::Call(component, fn, args, info, error, std::index_sequence_for<A...>{});
        }});
}

}  // namespace Engine
