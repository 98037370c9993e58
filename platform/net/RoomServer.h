#pragma once
// The room server: connections and handshakes, the rooms and the relay of their events, remote
// calls, network creation and state streams. It asks its Matchmaker where a seat request goes and
// applies the decision, and hands state relays to its StateBatcher. Transport-agnostic and
// single-threaded: whoever owns it calls Service() in a loop (the standalone server, the game's
// embedded server, or a lockstep test).
//
// Trust: every message is size-checked, parsed and validated before it has any effect; relayed
// messages carry the sender's actor number as the server knows it; the host alone loads scenes
// and changes the room's flags; a view's owner alone streams or destroys it. Anything else is
// dropped, counted by reason and logged with the peer (a few lines per peer per window).
// Limits (ServerConfig.h): a message rate per peer and per room seat, one size limit per
// channel that ends the connection of a peer over it, an equal share of its room's buffer per
// seat, and a time to live and a bound for the leavers a room keeps. Connections are bounded per
// address, with the last slots kept for addresses holding none, and a peer silent outside any
// room is let go. Warnings are capped per address, routine room lines by a rate.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/LogRateCap.h"
#include "platform/net/Matchmaker.h"
#include "platform/net/NetClock.h"
#include "platform/net/RateLimiter.h"
#include "platform/net/RoomDirectory.h"
#include "platform/net/RoomTable.h"
#include "platform/net/SecureRandom.h"
#include "platform/net/ServerConfig.h"
#include "platform/net/ServerRoom.h"
#include "platform/net/StateBatcher.h"
#include "platform/net/Transport.h"
#include "platform/net/WarningLimiter.h"
#include "platform/net/proto/room.pb.h"

namespace Engine {

class Logger;
class ServerMetrics;

class RoomServer {
public:
    RoomServer(ServerTransport& transport, Logger& log, ServerConfig config = {}, NetClock clock = {});
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Handles the pending transport events (waiting up to timeoutMs for the first), then the
    // housekeeping. Returns the number of events handled.
    int Service(int timeoutMs = 0);
    void HandleEvent(const TransportEvent& event);
    // Timeouts and log windows; Service calls it.
    void Update();
    // Tells every peer the server goes away.
    void Shutdown();

    double Now() const { return m_clock(); }
    const ServerStats& Stats() const { return m_stats; }
    // Share of the server clock's time the loop did not spend waiting for input (measured only
    // when batching depends on it), and whether that counts as busy.
    double BusyRatio() const { return m_batcher.BusyRatio(); }
    bool IsBusy() const { return m_batcher.IsBusy(); }
    size_t PeerCount() const { return m_peerCount; }
    size_t RoomCount() const { return m_rooms.Count(); }

    struct RoomSummary {
        std::string name;
        uint32_t capacity = 0;
        bool open = false;
        bool visible = false;
        uint32_t host = 0;
        int players = 0;
        std::string scene;
        size_t buffered = 0;
    };
    std::optional<RoomSummary> FindRoom(std::string_view name) const;
    // Shares this node's rooms and seats with other nodes (null: this node alone, as without).
    // `nodeTag` keeps the names this node gives rooms apart from other nodes' names.
    void SetDirectory(RoomDirectory* directory, std::string nodeTag);
    // Every room, the hidden ones with their names: the owner's own view, never for peers (a
    // hidden room's name is all it takes to join it).
    std::vector<RoomSummary> Rooms() const;
    // Room names and rejoin tokens come from the operating system's random source; a server on
    // simulated time, whose runs must repeat, is given a seeded one instead.
    void SetRandomSource(RandomSource source);
    void ForEachRoom(const std::function<void(const ServerRoom&)>& visit) const;
    const ServerConfig& Config() const { return m_config; }

    // Counts into these metrics from now on (null: none, the default).
    void SetMetrics(ServerMetrics* metrics);
    // Takes the node out of service: no new room and no random seat (the asking peer is refused
    // and let go with ServerDraining), the directory unlists it; the rooms in play go on.
    void Drain();
    bool Draining() const { return m_matchmaker.Draining(); }

private:
    struct Peer {
        bool connected = false;
        bool greeted = false;   // said Hello with our protocol version
        bool kicked = false;    // being disconnected: ignore what it still sends
        std::string address;
        std::string name;
        double connectedAt = 0;
        RateLimiter limiter;
        double floodWindowStart = 0;
        int floodDrops = 0;
        bool refused = false;   // turned away on connecting (TooManyConnections)
        std::string host;       // the address without its port: what log caps and limits count by
        double lastActive = 0;  // last message other than a ping (or the Hello)
        uint64_t roomId = 0;  // 0: not in a room
        uint32_t actor = 0;
    };

    void OnConnect(PeerId id);
    void OnDisconnect(PeerId id, uint32_t reason);
    void OnDatagram(PeerId id, Channel channel, const uint8_t* data, size_t size);
    void OnOversized(PeerId id, Channel channel, size_t size);
    void Dispatch(PeerId id, Peer& peer, Channel channel, const knockoff::net::ClientMessage& in);

    void OnHello(PeerId id, Peer& peer, const knockoff::net::Hello& hello);
    void OnPing(PeerId id, const knockoff::net::Ping& ping);
    void OnJoinRandom(PeerId id, Peer& peer, const knockoff::net::JoinRandomRoom& request);
    void OnCreateRoom(PeerId id, Peer& peer, const knockoff::net::CreateRoom& request);
    // Why a creation's properties are refused; empty when they are fine.
    static std::string PropertiesRefusal(const knockoff::net::CreateRoom& request);
    void OnJoinRoom(PeerId id, Peer& peer, const knockoff::net::JoinRoom& request);
    void OnLeaveRoom(PeerId id, Peer& peer);
    void OnRejoinRoom(PeerId id, Peer& peer, const knockoff::net::RejoinRoom& request);
    void OnSetRoomFlags(PeerId id, Peer& peer, ServerRoom& room, const knockoff::net::SetRoomFlags& request);
    void OnRaiseEvent(PeerId id, Peer& peer, ServerRoom& room, Channel channel, const knockoff::net::RaiseEvent& request);
    void OnRemoteCall(PeerId id, Peer& peer, ServerRoom& room, const knockoff::net::RemoteCall& request);
    void OnCreateObject(PeerId id, Peer& peer, ServerRoom& room, const knockoff::net::CreateObject& request);
    void OnDestroyObject(PeerId id, Peer& peer, ServerRoom& room, const knockoff::net::DestroyObject& request);
    void OnState(PeerId id, Peer& peer, ServerRoom& room, const knockoff::net::StateUpdate& request);
    void OnLoadScene(PeerId id, Peer& peer, ServerRoom& room, const knockoff::net::LoadScene& request);

    // ---- seat requests: the matchmaker decides, the server applies ----
    SeatAsk AskOf(PeerId id, const Peer& peer, SeatRequest::Kind kind, const std::string& name = {}) const;
    void Apply(const SeatDecision& decision);
    void Refuse(const SeatDecision& decision);
    void Redirect(const SeatDecision& decision);
    void ApplyRejoin(const SeatDecision& decision);
    void PollDirectory();
    // The decision's room, with its settings and properties; its peer is the creator.
    uint64_t CreateRoomHere(const SeatDecision& decision);
    void Join(PeerId id, Peer& peer, uint64_t roomId, bool created, const std::string& seated = {});
    // Tells the peer it is in, the others that it arrived, and replays the room's buffer to it.
    void TellJoined(PeerId id, ServerRoom& room, const RoomParticipant& participant, bool created);
    // Drops the room's inactive participants whose time ran out (or that are past its bound),
    // telling those present.
    void ExpireInactive(ServerRoom& room, double now);
    uint64_t NewRejoinToken();
    // Why that leaver cannot come back into the room of that name now (its leavers whose time ran
    // out dropped first); empty when it can.
    std::string RejoinRefusal(const std::string& name, uint64_t token, uint32_t actor);
    // Takes the peer out of its room: kept as inactive, its objects and buffered calls removed.
    void RemoveFromRoom(PeerId id, Peer& peer, bool tellPeer);
    void Kick(PeerId id, Peer& peer, DisconnectCause cause, std::string_view why);
    // Why a new connection from an address that holds `fromHost` already is turned away (empty: it is not).
    std::string ConnectionRefusal(size_t fromHost) const;
    // Room lifecycle lines, under the rate of routine lines (as are peers' connects and disconnects).
    void RoomLine(const char* kind, const std::string& line);
    void FlushLogCaps(double now);

    // Keeps the message last sent (m_bytes) for later arrivals, within the sender's share of the
    // room buffer; over it, the message is only counted (and that logged once per sender).
    void KeepForLaterArrivals(PeerId id, Peer& peer, ServerRoom& room, bool isObject, uint32_t view);
    BufferUsage BufferShare(const ServerRoom& room) const;
    // What the room's shares are counted in: its capacity, or the configured seats of a room
    // without one.
    size_t Seats(const ServerRoom& room) const;

    ServerRoom* RoomOf(const Peer& peer) { return m_rooms.Find(peer.roomId); }
    void Drop(PeerId id, Peer& peer, DropReason reason, std::string_view detail);

    // Serialises m_out once and sends it to the peers.
    void SendOut(std::span<const PeerId> peers, Channel channel = Channel::Reliable);
    void SendOutTo(PeerId peer, Channel channel = Channel::Reliable);
    void SendOutToRoom(const ServerRoom& room, uint32_t exceptActor, Channel channel = Channel::Reliable);
    void SendBytes(std::span<const PeerId> peers, const std::string& bytes, Channel channel);
    void FillRoomInfo(const ServerRoom& room, knockoff::net::RoomInfo& info) const;
    RoomSummary Summarise(const ServerRoom& room) const;

    ServerTransport& m_transport;
    Logger& m_log;
    ServerConfig m_config;
    NetClock m_clock;
    ServerStats m_stats;
    ServerMetrics* m_metrics = nullptr;

    std::vector<Peer> m_peers;  // indexed by PeerId
    size_t m_peerCount = 0;
    std::unordered_map<std::string, size_t> m_peersByHost;  // connections by address
    RoomTable m_rooms;
    Matchmaker m_matchmaker;
    RandomSource m_random = SecureRandom64;
    StateBatcher m_batcher;
    double m_lastPeerSweep = -1e9;
    double m_lastRoomSweep = -1e9;
    // Warnings about what remote sides do are capped per address, so a reconnect starts no fresh cap.
    AddressWarningLimiter m_dropLog;
    AddressWarningLimiter m_kickLog;
    AddressWarningLimiter m_refusalLog;
    AddressWarningLimiter m_connectionLog;
    LogRateCap m_roomLog;
    LogRateCap m_peerLog;  // peers connected and disconnected

    std::vector<char> m_arenaBlock = std::vector<char>(64 * 1024);
    knockoff::net::ServerMessage m_out;
    std::string m_bytes;
    bool m_reliableQueued = false;
    std::vector<PeerId> m_recipients;
};

}  // namespace Engine
