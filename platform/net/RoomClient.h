#pragma once
// The runtime's client of the room service (one per runtime, Runtime::Static<RoomClient>()):
// connection, matchmaking and room state, callbacks to the game's receivers, room events,
// remote calls, network creation, state streams and the room's scene loading.
//
// Frame part: incoming messages are handled at the start of the frame (callbacks, calls,
// events, stream reads); streams of the views this participant owns go out at the send rate
// after the frame's updates. While a scene load asked for through the service is pending,
// incoming messages are held and handled in the new scene.
//
// Offline mode has no server: the local participant is host and owner of everything, rooms
// exist only here, and calls and events to "all" come straight back.

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/NetTypes.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/net/RoomObjects.h"
#include "platform/runtime/Runtime.h"

// The protocol's messages stay inside platform/net: the game sees the client in plain types.
namespace knockoff::net {
class ServerMessage;
class JoinedRoom;
class Redirect;
class PlayerEntered;
class PlayerLeft;
class HostChanged;
class RoomFlags;
class EventRelay;
class SceneLoad;
}  // namespace knockoff::net

namespace Engine {

class ClientTransport;
class MemoryNetwork;
class NetworkView;
class RoomConnection;

// Where ConnectUsingSettings() goes.
struct NetSettings {
    enum class Kind { None, Udp, Memory, Offline };
    Kind kind = Kind::None;
    std::string host = "127.0.0.1";
    uint16_t port = DEFAULT_PORT;
    std::shared_ptr<MemoryNetwork> network;  // Memory: the test's in-process network
};

class RoomClient final : public RuntimeSystem {
public:
    enum class State { Disconnected, Connecting, ConnectedToMaster, Joining, InRoom, Leaving };

    explicit RoomClient(Runtime& runtime);
    ~RoomClient() override;
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;


    // ---- connection ----
    void SetSettings(NetSettings settings) { m_settings = std::move(settings); }
    const NetSettings& Settings() const { return m_settings; }
    bool ConnectUsingSettings();
    void Disconnect();
    // No server: see above. Switching it on leaves any connection.
    void SetOfflineMode(bool offline);
    bool IsOfflineMode() const { return m_offline; }
    State GetState() const { return m_state; }
    bool IsConnected() const { return m_state != State::Disconnected && m_state != State::Connecting; }
    static constexpr const char* DEFAULT_NICKNAME = "player";  // a participant that chose no name
    std::string NickName = DEFAULT_NICKNAME;
    // The name a Hello carries for a nickname: cut to the server's name length at a character boundary.
    static std::string ClientNameOf(const std::string& nickName);
    // When the host loads a scene through the service, everyone in its room loads it too.
    bool AutomaticallySyncScene = false;

    // ---- matchmaking and room ----
    bool JoinRandomRoom(uint8_t expectedMaxPlayers);
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    // That room and no other (OnJoinRoomFailed says why not). Offline there is none to join.
    bool JoinRoom(const std::string& name);
    // Leaves the room; the server keeps the participant as inactive. False when not in a room.
    bool LeaveRoom(bool becomeInactive = true);
    // Back into the room this participant left last, with its actor number, while the server
    // still keeps it there as inactive; OnJoinedRoom, or OnJoinRoomFailed once that time is over.
    // False (logged) when there is no such room or this is not the moment.
    bool RejoinRoom();
    bool InRoom() const { return m_state == State::InRoom || m_state == State::Leaving; }
    const NetRoomInfo* CurrentRoom() const { return InRoom() ? &m_room : nullptr; }
    bool IsMasterClient() const;
    int LocalActor() const { return m_localActor; }
    NetPlayer LocalPlayer() const;
    // The host changes the room's flags; anyone else's request is refused with a warning.
    void SetRoomOpen(bool open);
    void SetRoomVisible(bool visible);

    // ---- events ----
    bool RaiseEvent(uint8_t code, const NetValue& content, const RaiseEventOptions& options, const SendOptions& send);

    // ---- scenes ----
    // The host in a room with automatic scene sync takes the whole room to the scene;
    // otherwise this participant alone loads it. Either way the current scene is replaced.
    void LoadLevel(const std::string& scene);
    bool IsMessageQueueRunning() const { return !m_holding; }

    // ---- clock ----
    // The synchronised clock: the server's time in seconds (real time offline).
    double Time() const;

    // ---- objects ----
    // Creates a template ("templates/<name>", or a path below templates/) here and on every
    // participant, owned by this one. Null (logged) outside a room, for an unknown template, or
    // when its creation message is over the server's size limit.
    GameObject* Instantiate(const std::string& templateName, Vec3 position, Quat rotation, uint8_t group = 0,
                            NetList data = {});
    // Destroys an object of this participant (scene objects: the host's) everywhere.
    void Destroy(GameObject& object);
    NetworkView* FindView(int viewId) const { return m_objects.FindView(viewId); }

    // ---- remote calls ----
    // The game's table of remote calls, the one place that says who may send each method and
    // where it goes. Network views take a method's sender rule from it; a method it does not
    // name may come from anyone and needs a target at the call.
    void DeclareRemoteCalls(std::span<const RemoteCallRule> table) { m_objects.DeclareRemoteCalls(table); }
    RpcSender CallSender(const std::string& method) const { return m_objects.CallSender(method); }
    std::optional<RpcTarget> CallTarget(const std::string& method) const { return m_objects.CallTarget(method); }
    // To the method's target in the table; `asked` serves only a method outside it. False when
    // the call went nowhere (logged); then it did not run here either.
    bool SendRpc(NetworkView& view, const std::string& method, std::optional<RpcTarget> asked, NetList args);

    // ---- streams ----
    void SetSendRate(float perSecond) { m_sendInterval = perSecond > 0 ? 1.0f / perSecond : 0.0f; }

    // ---- receivers ----
    void AddCallbackTarget(RoomCallbacks& target, const Component* owner = nullptr);
    void RemoveCallbackTarget(RoomCallbacks& target);

    // ---- for network views ----
    void RegisterView(NetworkView& view) { m_objects.RegisterView(view); }
    void UnregisterView(NetworkView& view) { m_objects.UnregisterView(view); }
    // Whether a warning about a message from `sender` may be logged now: a few per sender and
    // interval, the rest summed up afterwards (a remote participant decides how many come).
    bool AllowWarningAbout(int sender) { return m_objects.AllowWarningAbout(sender); }

    // ---- frame ----
    void OnNetworkDispatch() override;
    void OnStateSend() override;
    void OnSceneLoaded(int sceneHandle, const std::string& name) override;
    void OnQuit() override;

private:
    struct Incoming {
        enum class Kind { Connected, Disconnected, Message };
        Kind kind = Kind::Message;
        DisconnectCause cause = DisconnectCause::None;
        std::unique_ptr<knockoff::net::ServerMessage> message;  // Kind::Message only
    };
    struct Receiver {
        RoomCallbacks* target;
        Ref<Component> owner;
        bool hasOwner;
    };

    // A request another node of the room directory answers: where the client goes to take the
    // seat kept there, and which request a refusal there answers.
    struct PendingRedirect {
        int forRequest = 0;  // knockoff::net::RedirectFor
        std::string room;
        std::string ticket;
    };

    void OpenConnection(std::unique_ptr<ClientTransport> transport);
    void FollowRedirect(const knockoff::net::Redirect& redirect);
    // A failed join, as the request it answers.
    void NotifyJoinFailed(int forRequest, const std::string& message);
    // In a room, not leaving it, and online.
    bool CanSendToRoom() const { return !m_offline && m_state == State::InRoom && m_connection; }
    // One handler per message, each named after it.
    void Process(Incoming& incoming);
    void OnConnected();
    void OnDisconnectedFromServer(DisconnectCause cause);
    void OnJoined(const knockoff::net::JoinedRoom& joined);
    void OnJoinRandomFailed(const std::string& message);
    void OnRedirect(const knockoff::net::Redirect& redirect);
    void OnJoinRoomFailed(const std::string& message);
    void OnCreateRoomFailed(const std::string& message);
    void OnLeft();
    void OnPlayerEntered(const knockoff::net::PlayerEntered& entered);
    void OnPlayerLeft(const knockoff::net::PlayerLeft& left);
    void OnHostChanged(const knockoff::net::HostChanged& changed);
    void OnRoomFlags(const knockoff::net::RoomFlags& flags);
    void OnEvent(const knockoff::net::EventRelay& relay);
    void OnSceneLoad(const knockoff::net::SceneLoad& load);
    void LoadSceneAndHold(const std::string& scene);
    void ClearRoom();
    NetPlayer* FindPlayer(int actor);
    NetPlayer PlayerOf(int actor) const;
    void RefreshPlayerFlags();
    void Loopback(knockoff::net::ServerMessage message);
    // How this participant stands, for the room's objects.
    RoomLink Link() const;

    template <class F>
    void Notify(F&& call);

    Runtime& m_runtime;
    NetSettings m_settings;
    std::unique_ptr<RoomConnection> m_connection;
    std::optional<PendingRedirect> m_redirect;
    bool m_offline = false;
    State m_state = State::Disconnected;
    NetRoomInfo m_room;
    int m_localActor = 0;
    std::string m_lastRoomName;     // the room joined last, and the token and actor to come back as
    uint64_t m_lastRoomToken = 0;
    uint32_t m_lastRoomActor = 0;
    bool m_holding = false;
    std::deque<Incoming> m_queue;
    std::vector<Receiver> m_receivers;
    RoomObjects m_objects;
    float m_sendInterval = 0.05f;  // 20 Hz
    double m_lastSend = -1e9;
    int m_dispatchDepth = 0;
};

}  // namespace Engine
