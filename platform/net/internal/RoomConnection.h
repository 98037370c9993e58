#pragma once
// A client's connection to the room server at the protocol level: handshake, clock offset from
// round trips, the operations as typed sends, and every server message handed to one callback.
// It knows nothing of the game runtime; the runtime's RoomClient builds on it.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <map>
#include <string>

#include "platform/net/internal/ClockSync.h"
#include "platform/net/NetClock.h"
#include "platform/net/Transport.h"
#include "platform/net/proto/room.pb.h"

namespace Engine {

class Logger;

class RoomConnection {
public:
    enum class State { Disconnected, Connecting, Handshaking, Connected };

    struct Handlers {
        std::function<void()> connected;                    // the server welcomed us
        std::function<void(DisconnectCause)> disconnected;  // also when connecting failed
        // Every other server message, in arrival order (Welcome and Pong are handled here).
        std::function<void(const knockoff::net::ServerMessage&, Channel)> message;
    };

    RoomConnection(std::unique_ptr<ClientTransport> transport, Logger& log, NetClock clock = {});
    ~RoomConnection();

    void SetHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    void SetClientName(std::string name) { m_name = std::move(name); }

    bool Connect();
    void Disconnect();
    // Handles what the transport has (waiting up to timeoutMs for the first event) and pings on
    // schedule. Returns the number of transport events handled.
    int Service(int timeoutMs = 0);

    State GetState() const { return m_state; }
    bool IsConnected() const { return m_state == State::Connected; }

    double LocalTime() const { return m_clock(); }
    // The synchronised clock: the server's time in seconds.
    double ServerTime() const { return m_sync.ServerTime(m_clock()); }
    const ClockSync& Sync() const { return m_sync; }

    // The server's limits on message sizes (the protocol's defaults until its Welcome).
    const MessageLimits& Limits() const { return m_limits; }

    // ---- operations ----
    // Each is false when nothing was sent: not connected, or a message over the server's size
    // limit (logged as an error; the server would end the connection for it).
    bool Send(const knockoff::net::ClientMessage& message, Channel channel = Channel::Reliable);
    void SendRaw(Channel channel, std::span<const uint8_t> bytes);
    bool JoinRandomRoom(uint32_t capacity);
    // With a seat ticket: the seat another node of the room directory kept here.
    bool JoinRoom(const std::string& name, const std::string& ticket = {});
    bool CreateRoom(const std::string& name, uint32_t capacity, bool open = true, bool visible = true,
                    const std::map<std::string, std::string>& properties = {});
    bool LeaveRoom();
    // `token` and `actor`: what the room's last JoinedRoom gave.
    bool RejoinRoom(const std::string& name, uint64_t token, uint32_t actor);
    bool SetRoomFlags(std::optional<bool> open, std::optional<bool> visible);
    bool RaiseEvent(uint32_t code, const knockoff::net::Value* content, bool toAll, bool reliable = true);
    bool RemoteCall(uint32_t viewId, const std::string& method, knockoff::net::RpcTarget target,
                    std::span<const knockoff::net::Value> args = {});
    bool CreateObject(const knockoff::net::CreateObject& request);
    bool DestroyObject(uint32_t viewId);
    // Packed records (StateWriter) stamped with the synchronised time, on the unreliable channel.
    bool SendState(const std::string& records);
    bool LoadScene(const std::string& scene);
    bool Ping();

    ClientTransport& Transport() { return *m_transport; }

private:
    void OnDatagram(Channel channel, const uint8_t* data, size_t size);
    void OnTransportDisconnect(DisconnectCause cause);

    std::unique_ptr<ClientTransport> m_transport;
    Logger& m_log;
    NetClock m_clock;
    Handlers m_handlers;
    std::string m_name;
    State m_state = State::Disconnected;
    bool m_connectFailed = false;
    ClockSync m_sync;
    MessageLimits m_limits;
    double m_lastPing = -1e9;
    knockoff::net::ServerMessage m_in;
    knockoff::net::ServerMessage m_single;
    knockoff::net::ClientMessage m_out;
    std::string m_bytes;
};

}  // namespace Engine
