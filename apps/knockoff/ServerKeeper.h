#pragma once
// Keeps the game's room client on a room server: the one --server names, or one on this
// machine, either embedded here or the one another copy of the game already runs on the
// usual port (so two windows on one machine meet). When a connection is lost or cannot be
// made, the game carries on with a server of its own, so the player can choose a mode again;
// only a run that shows nothing (no window, no screenshot) gives up on an unreachable
// --server, so the program can exit with an error. An embedded server open to the network
// announces itself there (a beacon a second: the host's nickname, mode and open room), and a
// game heard that way is joined by moving the client to its server.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/Protocol.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace Engine {
class LanBeaconSender;
class RoomServerHost;
}

class ServerKeeper final : public Engine::RuntimeSystem, public Engine::RoomCallbacks {
public:
    struct Options {
        std::string server;                       // HOST:PORT; empty: a server on this machine
        std::string listen = "127.0.0.1";         // the embedded server's address
        uint16_t port = Engine::DEFAULT_PORT;     // the embedded server's port; 0: any free one
        bool giveUpWhenUnreachable = false;       // on a --server never reached
        std::string metrics;                      // [ADDRESS:]PORT of the embedded server's metrics
        Engine::LogFormat logFormat = Engine::LogFormat::Text;
        bool announce = false;                    // beacons on the local network (listen not loopback)
        uint16_t beaconPort = 0;                  // 0: the usual one
    };

    explicit ServerKeeper(Engine::Runtime& runtime);
    ~ServerKeeper() override;

    // Chooses the first server and points the room client at it (the network manager connects).
    // False (logged) for a bad --server, or when no server can be found or started.
    bool Start(const Options& options);

    // The run gave up on reaching its server; the program exits non-zero.
    bool GaveUp() const { return m_gaveUp; }
    // A run that would give up on an unreachable --server is still waiting for its first answer
    // (asked when the run ends early, by --seconds: that too is a run that never played).
    bool NeverReachedNamedServer() const {
        return m_options.giveUpWhenUnreachable && m_target == Target::Named && !m_reached;
    }
    // The port of the server this game embeds, 0 when it runs none.
    uint16_t OwnPort() const;
    // Reopens the embedded server on every address and announces it, or back on loopback only;
    // this game reconnects to it (other games on its port carry on as after a lost server). Why
    // not, when it cannot: it plays on another game's server, or the program chose the address.
    std::string SetOpenToNetwork(bool open);
    bool IsOpenToNetwork() const { return m_own && m_options.announce; }
    // Whether ADDRESS:PORT is the server this game embeds (an address of this machine).
    bool IsOwnServer(const std::string& address, uint16_t port) const;
    // Moves the client to that server and, once there, into `room` (none: stays at its menu).
    void SwitchTo(const std::string& host, uint16_t port, const std::string& room);

    void OnConnectedToMaster() override;
    void OnDisconnected(Engine::DisconnectCause cause) override;
    void OnNetworkDispatch() override;

private:
    enum class Target { Named, Shared, Own };

    bool OpenOwn(uint16_t port);
    void EnableMetrics(Engine::RoomServerHost& host);
    void Use(Target target, const std::string& host, uint16_t port);
    void CarryOn();
    void Announce();
    // Where this game's own client reaches a server listening on the --listen address.
    std::string LocalHost() const;

    Engine::Runtime& m_runtime;
    Options m_options;
    Engine::Logger m_serverLog;
    std::unique_ptr<Engine::RoomServerHost> m_own;
    Target m_target = Target::Own;
    std::string m_host;
    uint16_t m_port = 0;
    bool m_reached = false;       // the current target answered at least once
    bool m_carryOnPending = false;
    bool m_reconnectPending = false;  // let go for idling in no room: the same server again
    bool m_gaveUp = false;
    std::unique_ptr<Engine::LanBeaconSender> m_beacon;
    double m_lastBeacon = -1e9;
    bool m_switching = false;   // disconnected to go to another server
    bool m_reopening = false;   // disconnected to reopen the embedded server on m_options.listen
    std::string m_roomOnArrival;
};
