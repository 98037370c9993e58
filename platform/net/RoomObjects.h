#pragma once
// The room's objects as one participant keeps them: network views by id, the objects created
// over the network, the game's table of remote calls, the state streams of the views, and the
// warnings about what other participants sent for them. The room client owns it and tells it,
// with each call, how the participant stands (RoomLink); it never calls back into the client.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/net/NetTypes.h"
#include "platform/net/StateStream.h"
#include "platform/net/WarningLimiter.h"
#include "platform/runtime/Runtime.h"

namespace knockoff::net {
class RpcRelay;
class ObjectCreated;
class ObjectDestroyed;
class StateRelay;
}  // namespace knockoff::net

namespace Engine {

class NetworkView;
class RoomConnection;

// The participant as the room client sees it at the moment of a call.
struct RoomLink {
    RoomConnection* connection = nullptr;  // to the room; null offline, outside a room or leaving it
    int actor = 0;                         // the local actor number (offline: the offline one)
    bool offline = false;
    double now = 0;  // the synchronised clock, seconds
};

class RoomObjects {
public:
    explicit RoomObjects(Runtime& runtime);

    // ---- objects ----
    // See RoomClient::Instantiate; the caller has checked that the participant is in a room.
    GameObject* Instantiate(const RoomLink& link, const std::string& templateName, Vec3 position, Quat rotation,
                            uint8_t group, NetList data);
    void Destroy(const RoomLink& link, GameObject& object);
    NetworkView* FindView(int viewId) const;
    void RegisterView(NetworkView& view);
    void UnregisterView(NetworkView& view);
    // A new room: view numbers start again.
    void RestartViewNumbers() { m_nextViewNumber = 1; }
    // What was created over the network goes, with the room it was made in.
    void DestroyNetworkObjects();

    // ---- remote calls ----
    void DeclareRemoteCalls(std::span<const RemoteCallRule> table);
    RpcSender CallSender(const std::string& method) const;
    std::optional<RpcTarget> CallTarget(const std::string& method) const;
    bool SendRpc(const RoomLink& link, NetworkView& view, const std::string& method, std::optional<RpcTarget> asked,
                 NetList args);

    // ---- streams ----
    // The streams of the views this participant owns, in as few messages as the size limit allows.
    void SendStates(const RoomLink& link);

    // ---- from the room ----
    void OnRemoteCall(const RoomLink& link, const knockoff::net::RpcRelay& call);
    void OnObjectCreated(const knockoff::net::ObjectCreated& created);
    void OnObjectDestroyed(const knockoff::net::ObjectDestroyed& destroyed);
    void OnState(const RoomLink& link, const knockoff::net::StateRelay& state);

    // ---- warnings about other participants' messages ----
    bool AllowWarningAbout(int sender);
    // Sums up what was held back, per sender whose interval is over.
    void FlushWarnings();

private:
    struct CallRule {
        RpcSender sender;
        RpcTarget target;
    };

    void InvokeLocalRpc(const RoomLink& link, NetworkView& view, const std::string& method, const NetList& args);
    int AllocateViewId(int actor);
    std::string TemplatePath(const std::string& templateName) const;

    Runtime& m_runtime;
    std::map<int, Ref<NetworkView>> m_views;          // by view id, in id order for streaming
    std::map<int, Ref<GameObject>> m_networkObjects;  // created over the network, by first view id
    std::unordered_map<std::string, CallRule> m_remoteCalls;
    int m_nextViewNumber = 1;
    StateWriter m_writer;
    uint64_t m_streamWarnings = 0;
    WarningLimiter m_warnings;
};

}  // namespace Engine
