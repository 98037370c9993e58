#include "platform/net/RoomClient.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "platform/assets/Assets.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/NetworkView.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/net/proto/room.pb.h"
#include "platform/runtime/EventLog.h"

#include <nlohmann/json.hpp>

namespace Engine {

namespace pb = knockoff::net;

namespace {
constexpr int OFFLINE_ACTOR = 1;
// One line of the event file, when the program keeps one.
void Emit(Runtime& runtime, const std::string& event, nlohmann::ordered_json fields = nlohmann::ordered_json::object()) {
    // Does nothing when no EventLog exists or its file is not open, so callers need not check.
    if (auto* log = runtime.FindStatic<EventLog>(); log && log->IsOpen()) log->Emit(event, fields);
}
}  // namespace

RoomClient::RoomClient(Runtime& runtime)
    : RuntimeSystem(SystemSlot::Dispatch), m_runtime(runtime), m_objects(runtime) {}

RoomClient::~RoomClient() = default;

// ---- connection ----

bool RoomClient::ConnectUsingSettings() {
    // Offline needs no transport. When offline mode is already on, SetOfflineMode returns at once
    // and no second Connected item is queued.
    if (m_offline || m_settings.kind == NetSettings::Kind::Offline) {
        SetOfflineMode(true);
        return true;
    }
    // Connecting twice keeps the running connection, in whatever state it is.
    if (m_connection && m_state != State::Disconnected) return true;
    std::unique_ptr<ClientTransport> transport;
    switch (m_settings.kind) {
        case NetSettings::Kind::Udp:
            transport = std::make_unique<EnetClientTransport>(m_settings.host, m_settings.port);
            break;
        case NetSettings::Kind::Memory:
            // Without a memory network the transport stays null and the call ends in the failure
            // branch below.
            if (m_settings.network) transport = std::make_unique<MemoryClientTransport>(m_settings.network);
            break;
        default: break;
    }
    if (!transport) {
        m_runtime.Log().Error("room client: no room server configured");
        // The failure also goes through the queue, so receivers hear OnDisconnected from the next
        // dispatch and not from inside this call.
        Incoming failed;
        failed.kind = Incoming::Kind::Disconnected;
        failed.cause = DisconnectCause::ConnectFailed;
        m_queue.push_back(std::move(failed));
        return false;
    }
    OpenConnection(std::move(transport));
    return true;
}

// The nickname as the server takes it: at most MAX_NAME_LENGTH bytes, cut before a character
// rather than inside one (a broken character would make the Hello unreadable).
std::string RoomClient::ClientNameOf(const std::string& nickName) {
    if (nickName.size() <= MAX_NAME_LENGTH) return nickName;
    // nickName[end] is the first byte to be cut. Bytes of the form 10xxxxxx continue a UTF-8
    // character, so the end moves back until that byte starts one. If a two-byte character has its
    // second byte at MAX_NAME_LENGTH, end drops by one and the whole character goes.
    size_t end = MAX_NAME_LENGTH;
    while (end > 0 && (static_cast<unsigned char>(nickName[end]) & 0xC0) == 0x80) --end;
    return nickName.substr(0, end);
}

// Replaces any earlier connection. The name and the handlers are set before Connect, so the
// greeting carries the name and even an immediate failure reaches the queue. The handlers capture
// this and touch nothing but m_queue.
void RoomClient::OpenConnection(std::unique_ptr<ClientTransport> transport) {
    Runtime* runtime = &m_runtime;
    m_connection = std::make_unique<RoomConnection>(std::move(transport), m_runtime.Log(),
                                                    [runtime] { return runtime->RealNow(); });
    m_connection->SetClientName(ClientNameOf(NickName));
    m_connection->SetHandlers({
        [this] {
            Incoming connected;
            connected.kind = Incoming::Kind::Connected;
            m_queue.push_back(std::move(connected));
        },
        [this](DisconnectCause cause) {
            Incoming gone;
            gone.kind = Incoming::Kind::Disconnected;
            gone.cause = cause;
            m_queue.push_back(std::move(gone));
        },
        [this](const pb::ServerMessage& message, Channel) {
            Incoming incoming;
            // Copied, because the message is handled later, after this handler has returned.
            incoming.message = std::make_unique<pb::ServerMessage>(message);
            m_queue.push_back(std::move(incoming));
        },
    });
    m_state = State::Connecting;
    m_connection->Connect();  // a failure arrives as a disconnect with its cause
}

// The game asked this node for a room and sees it joined (or refused) as usual: the move to
// the room's node happens in between, without connection callbacks.
void RoomClient::FollowRedirect(const pb::Redirect& redirect) {
    // The address must be HOST:PORT. Splitting at the last colon leaves earlier colons in the host
    // part.
    const std::string& address = redirect.address();
    size_t colon = address.rfind(':');
    int port = 0;
    if (colon != std::string::npos && colon + 1 < address.size() && colon + 6 >= address.size() &&
        address.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        port = std::stoi(address.substr(colon + 1));
    if (m_settings.kind != NetSettings::Kind::Udp || colon == 0 || port <= 0 || port > 65535) {
        m_runtime.Log().Warning(fmt::format("room client: cannot follow the server to '{}' for room '{}'", address,
                                            redirect.room()));
        // The old connection is still up in this case, so the client is back at matchmaking and
        // may ask for something else.
        m_state = State::ConnectedToMaster;
        NotifyJoinFailed(redirect.for_request(), fmt::format("room '{}' is on a node this client cannot reach", redirect.room()));
        return;
    }
    m_runtime.Log().Info(fmt::format("room client: room '{}' is at {}: moving there", redirect.room(), address));
    // The old node hears a plain disconnect; what it still had queued for us is of no use now.
    m_connection->SetHandlers({[] {}, [](DisconnectCause) {}, [](const pb::ServerMessage&, Channel) {}});
    // The handlers were emptied first: a Disconnected item queued from here would make Process
    // drop m_redirect and tell the game that the connection was lost.
    m_connection->Disconnect();
    // Remembered until the new node answers. Process sees it on Connected and sends the join with
    // the ticket in place of calling OnConnectedToMaster.
    m_redirect = PendingRedirect{int(redirect.for_request()), redirect.room(), redirect.ticket()};
    OpenConnection(std::make_unique<EnetClientTransport>(address.substr(0, colon), uint16_t(port)));
}

// Reports a failed move as the failure of the call the game made. A JoinRandomRoom that was
// redirected and then refused ends in OnJoinRandomFailed, although the second node was asked to
// join a room by name.
void RoomClient::NotifyJoinFailed(int forRequest, const std::string& message) {
    if (forRequest == pb::REDIRECT_FOR_JOIN_RANDOM)
        Notify([&](RoomCallbacks& r) { r.OnJoinRandomFailed(NO_RANDOM_MATCH_FOUND, message); });
    else if (forRequest == pb::REDIRECT_FOR_CREATE)
        Notify([&](RoomCallbacks& r) { r.OnCreateRoomFailed(CREATE_ROOM_FAILED, message); });
    else
        Notify([&](RoomCallbacks& r) { r.OnJoinRoomFailed(JOIN_ROOM_FAILED, message); });
}

// Online, this starts the disconnect; the room is cleared and receivers are told when the
// Disconnected item is processed. Offline, it ends offline mode, which queues the same kind of
// item.
void RoomClient::Disconnect() {
    if (m_offline) {
        SetOfflineMode(false);
        return;
    }
    if (m_connection) m_connection->Disconnect();
}

// Switches between the real server and the built-in one. Receivers see the switch as a connect or
// a disconnect at the next dispatch, and m_state changes then too, not here.
void RoomClient::SetOfflineMode(bool offline) {
    if (offline == m_offline) return;
    if (offline && m_connection) {
        m_connection->Disconnect();
        m_connection.reset();
        // The connection is gone and the queue is about to be emptied, so no Disconnected item
        // will clean up the room later.
        ClearRoom();
    }
    m_offline = offline;
    // Whatever the former mode left waiting must not be handled under the new one. It is cleared
    // before the item below is added, which would otherwise be lost.
    m_queue.clear();
    Incoming item;
    item.kind = offline ? Incoming::Kind::Connected : Incoming::Kind::Disconnected;
    item.cause = DisconnectCause::ClientDisconnect;
    m_queue.push_back(std::move(item));
}

// ---- matchmaking and room ----

bool RoomClient::JoinRandomRoom(uint8_t expectedMaxPlayers) {
    if (m_state != State::ConnectedToMaster) {
        m_runtime.Log().Warning(fmt::format("room client: cannot join a room now (not at the matchmaking server)"));
        return false;
    }
    m_state = State::Joining;
    if (m_offline) {
        RoomOptions options;
        options.MaxPlayers = expectedMaxPlayers;
        // Put back because CreateRoom refuses to run in any state but ConnectedToMaster. Offline
        // there are no rooms to find, so a random join makes one.
        m_state = State::ConnectedToMaster;
        return CreateRoom("", options);
    }
    m_connection->JoinRandomRoom(expectedMaxPlayers);
    return true;
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (m_state != State::ConnectedToMaster) {
        m_runtime.Log().Warning("room client: cannot create a room now (not at the matchmaking server)");
        return false;
    }
    m_state = State::Joining;
    if (m_offline) {
        pb::ServerMessage joined;
        auto* j = joined.mutable_joined();
        j->set_actor(OFFLINE_ACTOR);
        j->set_created(true);
        auto* room = j->mutable_room();
        room->set_name(name.empty() ? "offline" : name);
        room->set_capacity(options.MaxPlayers);
        room->set_open(options.IsOpen);
        room->set_visible(options.IsVisible);
        room->set_host(OFFLINE_ACTOR);
        for (const auto& [key, value] : options.CustomProperties) (*room->mutable_properties())[key] = value;
        auto* self = room->add_participants();
        self->set_actor(OFFLINE_ACTOR);
        self->set_active(true);
        self->set_name(NickName);
        Loopback(std::move(joined));
        return true;
    }
    m_connection->CreateRoom(name, options.MaxPlayers, options.IsOpen, options.IsVisible, options.CustomProperties);
    return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
    if (m_state != State::ConnectedToMaster) {
        m_runtime.Log().Warning("room client: cannot join a room now (not at the matchmaking server)");
        return false;
    }
    m_state = State::Joining;
    if (m_offline) {
        // The refusal is queued like a server's answer, so the call returns true and
        // OnJoinRoomFailed follows at the next dispatch.
        pb::ServerMessage failed;
        failed.mutable_join_room_failed()->set_message("offline: there are no rooms to join");
        Loopback(std::move(failed));
        return true;
    }
    m_connection->JoinRoom(name);
    return true;
}

bool RoomClient::LeaveRoom(bool /*becomeInactive: the server always keeps leavers as inactive*/) {
    if (m_state != State::InRoom) return false;  // not in a room, or already leaving
    // From here until OnLeft the room is not cleared, but a second LeaveRoom is refused.
    m_state = State::Leaving;
    if (m_offline) {
        pb::ServerMessage left;
        left.mutable_left_room();
        Loopback(std::move(left));
        return true;
    }
    m_connection->LeaveRoom();
    return true;
}

bool RoomClient::RejoinRoom() {
    if (m_state != State::ConnectedToMaster || m_offline || m_lastRoomName.empty()) {
        m_runtime.Log().Warning("room client: no room to go back into now");
        return false;
    }
    if (!m_connection->RejoinRoom(m_lastRoomName, m_lastRoomToken, m_lastRoomActor)) return false;
    m_state = State::Joining;
    return true;
}

bool RoomClient::IsMasterClient() const {
    if (m_offline) return true;
    // Actor 0 means that no room has given this client a number, so it must not match a host id of
    // 0.
    return InRoom() && m_room.MasterClientId == m_localActor && m_localActor != 0;
}

// The name comes from NickName rather than the room's list, so it is right outside a room too,
// where the actor number is 0.
NetPlayer RoomClient::LocalPlayer() const {
    NetPlayer self = PlayerOf(m_localActor);
    self.NickName = NickName;
    self.IsLocal = true;
    return self;
}

void RoomClient::SetRoomOpen(bool open) {
    if (!InRoom()) return;
    if (!IsMasterClient()) {
        m_runtime.Log().Warning("room client: only the host may open or close the room");
        return;
    }
    // Changed here at once, so the host reads its own setting back without waiting. A RoomFlags
    // message from the server later overwrites both flags.
    m_room.IsOpen = open;
    if (CanSendToRoom()) m_connection->SetRoomFlags(open, std::nullopt);
}

void RoomClient::SetRoomVisible(bool visible) {
    if (!InRoom()) return;
    if (!IsMasterClient()) {
        m_runtime.Log().Warning("room client: only the host may show or hide the room");
        return;
    }
    m_room.IsVisible = visible;
    // The flag given as nullopt is the one not being changed.
    if (CanSendToRoom()) m_connection->SetRoomFlags(std::nullopt, visible);
}

// The pointer goes into m_room.Players: adding or removing a player makes it invalid.
NetPlayer* RoomClient::FindPlayer(int actor) {
    for (auto& p : m_room.Players)
        if (p.ActorNumber == actor) return &p;
    return nullptr;
}

// Returns a copy, which stays good while callbacks run. An unknown actor gives a player with just
// the number filled in, so a message about someone not in the list can still be reported.
NetPlayer RoomClient::PlayerOf(int actor) const {
    for (auto& p : m_room.Players)
        if (p.ActorNumber == actor) return p;
    NetPlayer unknown;
    unknown.ActorNumber = actor;
    return unknown;
}

// Recomputes what follows from the list, m_localActor and MasterClientId, so it must run after a
// change to any of these. Inactive players stay listed but do not count: four entries with one
// inactive give a PlayerCount of 3.
void RoomClient::RefreshPlayerFlags() {
    int active = 0;
    for (auto& p : m_room.Players) {
        p.IsLocal = p.ActorNumber == m_localActor;
        p.IsMasterClient = p.ActorNumber == m_room.MasterClientId;
        active += !p.IsInactive;
    }
    m_room.PlayerCount = active;
}

// ---- events ----

bool RoomClient::RaiseEvent(uint8_t code, const NetValue& content, const RaiseEventOptions& options,
                            const SendOptions& send) {
    if (!InRoom()) {
        m_runtime.Log().Warning(fmt::format("room client: event {} raised outside a room", code));
        return false;
    }
    bool toAll = options.Receivers == ReceiverGroup::All;
    if (m_offline) {
        // Offline there are no others, so an event meant for them counts as sent.
        if (!toAll) return true;
        // The echo goes through the queue, so OnEvent runs at the next dispatch and not inside
        // this call.
        pb::ServerMessage echo;
        auto* event = echo.mutable_event();
        event->set_sender(uint32_t(m_localActor));
        event->set_code(code);
        content.ToProto(*event->mutable_content());
        Loopback(std::move(echo));
        return true;
    }
    if (!CanSendToRoom()) return false;  // leaving: the room takes nothing more from us
    pb::Value value;
    content.ToProto(value);
    // Null content is passed as no content at all; on arrival Process then leaves CustomData as it
    // was constructed.
    return m_connection->RaiseEvent(code, content.IsNull() ? nullptr : &value, toAll, send.Reliability);
}

// ---- scenes ----

void RoomClient::LoadLevel(const std::string& scene) {
    // Not while leaving: the room is no longer this participant's to take anywhere.
    if (CanSendToRoom() && IsMasterClient() && AutomaticallySyncScene) {
        // The others are told first, then the scene is loaded here. Without
        // AutomaticallySyncScene, or when not the host, the load stays local.
        m_connection->LoadScene(scene);
        m_room.Scene = scene;
    }
    LoadSceneAndHold(scene);
}

// The hold stops the dispatch loop after the message being handled. Later messages may name views
// that exist only in the new scene, and would find nothing if handled now.
void RoomClient::LoadSceneAndHold(const std::string& scene) {
    m_runtime.LoadScene(scene);
    m_holding = true;
}

void RoomClient::OnSceneLoaded(int, const std::string& name) {
    m_holding = false;
    Emit(m_runtime, "scene_loaded", {{"scene", name}});
}

// ---- clock ----

double RoomClient::Time() const {
    // Two different clocks: the shared server time while connected, the local real time otherwise.
    // The value may jump when the connection comes or goes.
    if (!m_offline && m_connection && m_connection->IsConnected()) return m_connection->ServerTime();
    return m_runtime.RealNow();
}

// ---- objects, remote calls and streams: the room's objects keep them ----

RoomLink RoomClient::Link() const {
    return RoomLink{CanSendToRoom() ? m_connection.get() : nullptr, m_offline ? OFFLINE_ACTOR : m_localActor, m_offline,
                    Time()};
}

GameObject* RoomClient::Instantiate(const std::string& templateName, Vec3 position, Quat rotation, uint8_t group,
                                    NetList data) {
    if (!InRoom()) {
        m_runtime.Log().Error(fmt::format("room client: cannot create '{}' over the network outside a room", templateName));
        return nullptr;
    }
    return m_objects.Instantiate(Link(), templateName, position, rotation, group, std::move(data));
}

void RoomClient::Destroy(GameObject& object) { m_objects.Destroy(Link(), object); }

bool RoomClient::SendRpc(NetworkView& view, const std::string& method, std::optional<RpcTarget> asked, NetList args) {
    return m_objects.SendRpc(Link(), view, method, asked, std::move(args));
}


void RoomClient::OnStateSend() {
    if (!CanSendToRoom()) return;
    double now = m_runtime.Time().unscaledTime;
    if (now - m_lastSend < m_sendInterval) return;
    m_lastSend = now;
    m_objects.SendStates(Link());
}

// ---- receivers ----

void RoomClient::AddCallbackTarget(RoomCallbacks& target, const Component* owner) {
    // A target is listed once, however often it is added, so it gets each callback once.
    for (auto& r : m_receivers)
        if (r.target == &target) return;
    // hasOwner is kept apart from the reference so that Notify can tell a target that never had an
    // owner from one whose owner has been destroyed.
    m_receivers.push_back(Receiver{&target, Ref<Component>(const_cast<Component*>(owner)), owner != nullptr});
}

// The entry is emptied rather than erased, because Notify may be walking the list by index.
// Outside a dispatch it stays until the next Notify ends.
void RoomClient::RemoveCallbackTarget(RoomCallbacks& target) {
    for (auto& r : m_receivers)
        if (r.target == &target) r.target = nullptr;  // compacted after the current dispatch
}

template <class F>
void RoomClient::Notify(F&& call) {
    // Callbacks may cause further Notify calls. Only the outermost one compacts the list, since
    // erasing in an inner one would shift the entries under the outer loop.
    ++m_dispatchDepth;
    size_t count = m_receivers.size();  // receivers added by a callback wait for the next one
    for (size_t i = 0; i < count; ++i) {
        // A copy, because a callback that adds a receiver can make the vector move its elements.
        Receiver r = m_receivers[i];
        // Checked right before each call: an earlier receiver may just have removed this one or
        // destroyed its owner.
        if (!r.target || (r.hasOwner && !r.owner)) continue;
        if (r.hasOwner) m_runtime.Invoke(*r.owner, [&] { call(*r.target); });
        else call(*r.target);
    }
    if (--m_dispatchDepth == 0)
        std::erase_if(m_receivers, [](const Receiver& r) { return !r.target || (r.hasOwner && !r.owner); });
}

// ---- dispatch ----

void RoomClient::Loopback(pb::ServerMessage message) {
    Incoming incoming;
    incoming.message = std::make_unique<pb::ServerMessage>(std::move(message));
    m_queue.push_back(std::move(incoming));
}

void RoomClient::OnNetworkDispatch() {
    m_objects.FlushWarnings();
    if (m_connection) m_connection->Service(0);
    // A load that was asked for has happened (or failed) once nothing is pending any more.
    if (m_holding && !m_runtime.IsSceneLoadPending()) m_holding = false;
    while (!m_holding && !m_queue.empty()) {
        Incoming incoming = std::move(m_queue.front());
        m_queue.pop_front();
        Process(incoming);
    }
}

void RoomClient::OnQuit() {
    if (m_connection) {
        // Service is called once more to give the disconnect a chance to go out, as no further
        // dispatch is made here. What it queues is not processed.
        m_connection->Disconnect();
        m_connection->Service(0);
    }
}

void RoomClient::Process(Incoming& incoming) {
    switch (incoming.kind) {
        case Incoming::Kind::Connected: return OnConnected();
        case Incoming::Kind::Disconnected:
            m_redirect.reset();
            return OnDisconnectedFromServer(incoming.cause);
        case Incoming::Kind::Message: break;
    }
    if (!incoming.message) return;
    const pb::ServerMessage& m = *incoming.message;
    using Body = pb::ServerMessage;
    switch (m.body_case()) {
        case Body::kJoined: return OnJoined(m.joined());
        case Body::kJoinRandomFailed: return OnJoinRandomFailed(m.join_random_failed().message());
        case Body::kRedirect: return OnRedirect(m.redirect());
        case Body::kJoinRoomFailed: return OnJoinRoomFailed(m.join_room_failed().message());
        case Body::kCreateRoomFailed: return OnCreateRoomFailed(m.create_room_failed().message());
        case Body::kLeftRoom: return OnLeft();
        case Body::kRoomFlags: return OnRoomFlags(m.room_flags());
        default: break;
    }
    // The rest speak of the room this participant is in; one it left (or never joined) is over.
    if (!InRoom()) return;
    switch (m.body_case()) {
        case Body::kPlayerEntered: return OnPlayerEntered(m.player_entered());
        case Body::kPlayerLeft: return OnPlayerLeft(m.player_left());
        case Body::kHostChanged: return OnHostChanged(m.host_changed());
        case Body::kEvent: return OnEvent(m.event());
        case Body::kRpc: return m_objects.OnRemoteCall(Link(), m.rpc());
        case Body::kObjectCreated: return m_objects.OnObjectCreated(m.object_created());
        case Body::kObjectDestroyed: return m_objects.OnObjectDestroyed(m.object_destroyed());
        case Body::kState: return m_objects.OnState(Link(), m.state());
        case Body::kSceneLoad: return OnSceneLoad(m.scene_load());
        default: break;
    }
}

// ---- connection and matchmaking answers ----

void RoomClient::OnConnected() {
    if (m_redirect) {
        // At the node a redirect sent us to: the seat kept here is asked for at once.
        m_state = State::Joining;
        if (!m_connection->JoinRoom(m_redirect->room, m_redirect->ticket)) {
            m_state = State::ConnectedToMaster;
            NotifyJoinFailed(std::exchange(m_redirect, std::nullopt)->forRequest, "the seat could not be asked for");
        }
        return;
    }
    m_state = State::ConnectedToMaster;
    if (!m_offline) Emit(m_runtime, "connected");
    Notify([](RoomCallbacks& r) { r.OnConnectedToMaster(); });
}

void RoomClient::OnJoinRandomFailed(const std::string& message) {
    m_state = State::ConnectedToMaster;
    Notify([&](RoomCallbacks& r) { r.OnJoinRandomFailed(NO_RANDOM_MATCH_FOUND, message); });
}

void RoomClient::OnRedirect(const pb::Redirect& redirect) {
    if (m_state == State::Joining && !m_redirect) FollowRedirect(redirect);
}

void RoomClient::OnJoinRoomFailed(const std::string& message) {
    m_state = State::ConnectedToMaster;
    if (m_redirect) return NotifyJoinFailed(std::exchange(m_redirect, std::nullopt)->forRequest, message);
    Notify([&](RoomCallbacks& r) { r.OnJoinRoomFailed(JOIN_ROOM_FAILED, message); });
}

void RoomClient::OnCreateRoomFailed(const std::string& message) {
    m_state = State::ConnectedToMaster;
    Notify([&](RoomCallbacks& r) { r.OnCreateRoomFailed(CREATE_ROOM_FAILED, message); });
}

// ---- the room ----

void RoomClient::OnPlayerEntered(const pb::PlayerEntered& entered) {
    const auto& p = entered.participant();
    if (NetPlayer* back = FindPlayer(int(p.actor()))) {
        back->IsInactive = false;  // a leaver come back
        back->NickName = p.name();
    } else {
        NetPlayer player;
        player.ActorNumber = int(p.actor());
        player.NickName = p.name();
        m_room.Players.push_back(player);
    }
    RefreshPlayerFlags();
    Emit(m_runtime, "player_entered", {{"players", m_room.PlayerCount}});
    NetPlayer player = PlayerOf(int(p.actor()));
    Notify([&](RoomCallbacks& r) { r.OnPlayerEnteredRoom(player); });
}

void RoomClient::OnPlayerLeft(const pb::PlayerLeft& left) {
    int actor = int(left.actor());
    NetPlayer* p = FindPlayer(actor);
    if (!left.inactive() && (!p || p->IsInactive)) {
        // A leaver whose time ran out: gone from the list, and told about when it left.
        std::erase_if(m_room.Players, [&](const NetPlayer& q) { return q.ActorNumber == actor; });
        return;
    }
    if (p) p->IsInactive = true;
    RefreshPlayerFlags();
    Emit(m_runtime, "player_left", {{"players", m_room.PlayerCount}});
    NetPlayer player = PlayerOf(actor);
    Notify([&](RoomCallbacks& r) { r.OnPlayerLeftRoom(player); });
}

void RoomClient::OnHostChanged(const pb::HostChanged& changed) {
    m_room.MasterClientId = int(changed.actor());
    RefreshPlayerFlags();
    NetPlayer host = PlayerOf(m_room.MasterClientId);
    Notify([&](RoomCallbacks& r) { r.OnMasterClientSwitched(host); });
}

void RoomClient::OnRoomFlags(const pb::RoomFlags& flags) {
    m_room.IsOpen = flags.open();
    m_room.IsVisible = flags.visible();
}

void RoomClient::OnEvent(const pb::EventRelay& relay) {
    NetEvent event;
    event.Code = uint8_t(relay.code());
    event.Sender = int(relay.sender());
    if (relay.has_content()) event.CustomData = NetValue::FromProto(relay.content());
    Notify([&](RoomCallbacks& r) { r.OnEvent(event); });
}

void RoomClient::OnSceneLoad(const pb::SceneLoad& load) {
    m_room.Scene = load.scene();
    if (AutomaticallySyncScene) LoadSceneAndHold(m_room.Scene);
}

void RoomClient::OnJoined(const pb::JoinedRoom& joined) {
    m_redirect.reset();
    m_room = NetRoomInfo{};
    const pb::RoomInfo& info = joined.room();
    m_room.Name = info.name();
    m_room.MaxPlayers = int(info.capacity());
    m_room.IsOpen = info.open();
    m_room.IsVisible = info.visible();
    m_room.MasterClientId = int(info.host());
    m_room.Scene = info.scene();
    m_room.Properties.insert(info.properties().begin(), info.properties().end());
    for (auto& p : info.participants()) {
        NetPlayer player;
        player.ActorNumber = int(p.actor());
        player.NickName = p.name();
        player.IsInactive = !p.active();
        m_room.Players.push_back(player);
    }
    m_localActor = int(joined.actor());
    m_lastRoomName = m_room.Name;
    m_lastRoomToken = joined.rejoin_token();  // a new one at every join and comeback
    m_lastRoomActor = uint32_t(joined.actor());
    m_state = State::InRoom;
    m_objects.RestartViewNumbers();
    RefreshPlayerFlags();
    if (!m_offline) {
        if (auto* log = m_runtime.FindStatic<EventLog>()) log->SetActor(m_localActor);
        Emit(m_runtime, "room_joined", {{"room", m_room.Name},
                                        {"players", m_room.PlayerCount},
                                        {"capacity", m_room.MaxPlayers},
                                        {"host", IsMasterClient()}});
    }
    if (joined.created()) Notify([](RoomCallbacks& r) { r.OnCreatedRoom(); });
    Notify([](RoomCallbacks& r) { r.OnJoinedRoom(); });
    // A later arrival follows the host into the room's scene; what the room kept for it waits
    // until that scene is there.
    if (AutomaticallySyncScene && !m_room.Scene.empty() && InRoom()) LoadSceneAndHold(m_room.Scene);
}

// The room is cleared and the state is back at matchmaking before OnLeftRoom, so a receiver
// already sees itself outside.
void RoomClient::OnLeft() {
    ClearRoom();
    m_state = State::ConnectedToMaster;
    Emit(m_runtime, "left_room");
    if (auto* log = m_runtime.FindStatic<EventLog>()) log->SetActor(0);
    Notify([](RoomCallbacks& r) { r.OnLeftRoom(); });
    // Leaving a room takes the participant back to the matchmaking server.
    Notify([](RoomCallbacks& r) { r.OnConnectedToMaster(); });
}

void RoomClient::OnDisconnectedFromServer(DisconnectCause cause) {
    bool wasInRoom = InRoom();
    ClearRoom();
    m_state = State::Disconnected;
    // Messages behind the disconnect belong to a room that is gone. Clearing comes before the
    // callback, so an item queued by a receiver, such as the one from SetOfflineMode, is kept.
    m_queue.clear();
    if (auto* log = m_runtime.FindStatic<EventLog>()) {
        if (!m_offline) Emit(m_runtime, "disconnected", {{"cause", DisconnectCauseName(cause)}});
        log->SetActor(0);
    }
    (void)wasInRoom;
    Notify([&](RoomCallbacks& r) { r.OnDisconnected(cause); });
}

void RoomClient::ClearRoom() {
    m_objects.DestroyNetworkObjects();
    m_room = NetRoomInfo{};
    m_localActor = 0;
    m_holding = false;
}


}  // namespace Engine
