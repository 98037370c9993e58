#include "apps/knockoff/ServerKeeper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>

#include <fmt/format.h>

#include "game/lobby/NetworkManager.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/LanBeaconSender.h"
#include "platform/net/RoomClient.h"
#include "platform/net/MetricsEndpoint.h"
#include "platform/net/RoomServerHost.h"

ServerKeeper::ServerKeeper(Engine::Runtime& runtime)
    : Engine::RuntimeSystem(Engine::SystemSlot::Dispatch), m_runtime(runtime) {
    m_serverLog.SetConsoleTag("[server] ");
}

// The clients of the embedded server (this game's and others') are told it shuts down.
ServerKeeper::~ServerKeeper() {
    if (m_own) m_own->Stop();
}

uint16_t ServerKeeper::OwnPort() const { return m_own ? m_own->Port() : 0; }

bool ServerKeeper::Start(const Options& options) {
    m_options = options;
    // The embedded server's routine lines would crowd a player's console: at the default level
    // only its warnings show; a chosen level applies to it as to the game.
    Engine::LogLevel gameLevel = m_runtime.Log().MinimumConsoleLevel();
    m_serverLog.SetMinimumConsoleLevel(gameLevel == Engine::LogLevel::Info ? Engine::LogLevel::Warning : gameLevel);
    m_serverLog.ConfigureConsole(options.logFormat);
    m_runtime.Static<Engine::RoomClient>().AddCallbackTarget(*this);
    if (!options.server.empty()) {
        std::string host;
        uint16_t port = 0;
        if (!Engine::ParseHostPort(options.server, host, port)) {
            m_runtime.Log().Error(fmt::format("--server '{}' is not HOST:PORT", options.server));
            return false;
        }
        Use(Target::Named, host, port);
        return true;
    }
    if (OpenOwn(options.port)) return true;
    if (options.port == 0) return false;
    m_runtime.Log().Info(
        fmt::format("{}:{} is taken, most likely by another game's room server; joining it", LocalHost(), options.port));
    Use(Target::Shared, LocalHost(), options.port);
    return true;
}

bool ServerKeeper::OpenOwn(uint16_t port) {
    if (m_own) return true;
    auto host = std::make_unique<Engine::RoomServerHost>(m_serverLog);
    Engine::EnetServerOptions options;
    options.bindAddress = m_options.listen;
    options.port = port;
    // A taken port is an expected answer here (another game has it), not an error to print.
    m_serverLog.SetConsole(false);
    bool opened = host->Open(options);
    m_serverLog.SetConsole(true);
    if (!opened) return false;
    EnableMetrics(*host);
    host->Start();
    m_own = std::move(host);
    m_runtime.Log().Info(fmt::format("embedded room server on {}:{}", m_options.listen, m_own->Port()));
    if (m_options.announce && !m_beacon) {
        m_beacon = m_options.beaconPort ? std::make_unique<Engine::LanBeaconSender>(m_runtime.Log(), m_options.beaconPort)
                                        : std::make_unique<Engine::LanBeaconSender>(m_runtime.Log());
        m_runtime.Log().Info("announcing this game on the local network");
    }
    Use(Target::Own, LocalHost(), m_own->Port());
    return true;
}

// The embedded server's metrics go with the game: a port that cannot be had is an error line,
// and the game plays on without them.
void ServerKeeper::EnableMetrics(Engine::RoomServerHost& host) {
    if (m_options.metrics.empty()) return;
    std::string address, error;
    uint16_t port = 0;
    if (!Engine::ParseMetricsAddress(m_options.metrics, address, port, error)) {
        m_runtime.Log().Error(fmt::format("--metrics: {}", error));
        return;
    }
    if (!host.EnableMetrics(address, port))
        m_runtime.Log().Error(fmt::format("--metrics: cannot listen on {}", m_options.metrics));
    else
        m_runtime.Log().Info(fmt::format("embedded room server's metrics on http://{}:{}/metrics", address, host.MetricsPort()));
}

void ServerKeeper::Use(Target target, const std::string& host, uint16_t port) {
    m_target = target;
    m_host = host;
    m_port = port;
    // The flag belongs to the current target, so an answer from the previous server must not count
    // for the new one.
    m_reached = false;
    Engine::NetSettings settings;
    settings.kind = Engine::NetSettings::Kind::Udp;
    settings.host = host;
    settings.port = port;
    m_runtime.Static<Engine::RoomClient>().SetSettings(settings);
}

std::string ServerKeeper::LocalHost() const {
    const std::string& listen = m_options.listen;
    return listen.empty() || listen == "0.0.0.0" ? "127.0.0.1" : listen;
}

void ServerKeeper::OnConnectedToMaster() {
    m_reached = true;
    if (m_roomOnArrival.empty()) return;
    std::string room = std::move(m_roomOnArrival);
    m_roomOnArrival.clear();
    if (NetworkManager* network = NetworkManager::Instance()) network->JoinAnnouncedRoom(room);
    else m_runtime.Static<Engine::RoomClient>().JoinRoom(room);
}

bool ServerKeeper::IsOwnServer(const std::string& address, uint16_t port) const {
    if (!m_own || port != m_own->Port()) return false;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    bool own = false;
    for (ifaddrs* i = interfaces; i && !own; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        own = address == text;
    }
    freeifaddrs(interfaces);
    return own;
}

std::string ServerKeeper::SetOpenToNetwork(bool open) {
    if (!m_own || m_target != Target::Own) return "This game plays on another game's room server";
    if (open == IsOpenToNetwork()) return {};
    Engine::RoomClient& client = m_runtime.Static<Engine::RoomClient>();
    if (client.InRoom()) return "Leave the room first";
    m_options.listen = open ? "0.0.0.0" : "127.0.0.1";
    m_options.announce = open;
    if (!open) m_beacon.reset();
    m_reopening = true;
    if (client.GetState() != Engine::RoomClient::State::Disconnected) client.Disconnect();
    return {};
}

void ServerKeeper::SwitchTo(const std::string& host, uint16_t port, const std::string& room) {
    Engine::RoomClient& client = m_runtime.Static<Engine::RoomClient>();
    m_roomOnArrival = room;
    m_options.giveUpWhenUnreachable = false;
    Use(Target::Named, host, port);
    if (client.GetState() == Engine::RoomClient::State::Disconnected) {
        client.ConnectUsingSettings();
        return;
    }
    m_switching = true;
    client.Disconnect();
}

// What a game open to the network tells the others: who hosts, and the room they may join (an
// open, visible one; a private room stays behind its code).
void ServerKeeper::Announce() {
    Engine::RoomClient& client = m_runtime.Static<Engine::RoomClient>();
    Engine::BeaconInfo info;
    info.protocolVersion = Engine::PROTOCOL_VERSION;
    info.port = m_own->Port();
    info.nickname = client.NickName;
    info.name = fmt::format("{}'s game", client.NickName);
    const Engine::NetRoomInfo* room = client.CurrentRoom();
    NetworkManager* network = NetworkManager::Instance();
    if (room && room->IsOpen && room->IsVisible && client.IsMasterClient() && network &&
        network->CurrentGameMode() != NetworkManager::GameMode::None) {
        std::string title = NetworkManager::ModeTitle(network->CurrentGameMode());
        if (network->CurrentGameMode() == NetworkManager::GameMode::BATTLEROYALE) title = "battle royale";
        info.name = fmt::format("{}'s {}", client.NickName, title);
        info.mode = NetworkManager::ModeName(network->CurrentGameMode());
        info.room = room->Name;
        info.players = uint8_t(std::min(room->PlayerCount, 255));
        info.capacity = uint8_t(std::min(room->MaxPlayers, 255));
    }
    m_beacon->Send(info);
}

void ServerKeeper::OnDisconnected(Engine::DisconnectCause cause) {
    if (cause == Engine::DisconnectCause::ClientDisconnect) return;  // asked for: quitting
    if (cause == Engine::DisconnectCause::LobbyIdle) {
        // The server frees the slots of menus left open; it is still there for this game.
        m_reconnectPending = true;
        return;
    }
    if (m_target == Target::Named && !m_reached && m_options.giveUpWhenUnreachable) {
        m_runtime.Log().Error(fmt::format("cannot reach the room server at {}:{} ({}); giving up", m_host, m_port,
                                          Engine::DisconnectCauseName(cause)));
        m_gaveUp = true;
        m_runtime.Quit();
        return;
    }
    // Not from inside the room client's callbacks: the others (the menu's message) read the
    // settings of the server that was just lost.
    m_carryOnPending = true;
}

void ServerKeeper::OnNetworkDispatch() {
    if (m_beacon && m_own && m_runtime.RealNow() - m_lastBeacon >= 1.0) {
        m_lastBeacon = m_runtime.RealNow();
        Announce();
    }
    if (m_reconnectPending) {
        m_reconnectPending = false;
        m_runtime.Static<Engine::RoomClient>().ConnectUsingSettings();
        return;
    }
    if (m_reopening && m_runtime.Static<Engine::RoomClient>().GetState() == Engine::RoomClient::State::Disconnected) {
        m_reopening = false;
        uint16_t port = m_own->Port();
        m_own->Stop();
        m_own.reset();
        if (!OpenOwn(port)) {
            m_runtime.Log().Warning(fmt::format("cannot reopen the embedded room server on {}:{}; back on loopback",
                                                m_options.listen, port));
            m_options.listen = "127.0.0.1";
            m_options.announce = false;
            m_beacon.reset();
            if (!OpenOwn(port) && !OpenOwn(0)) m_runtime.Log().Error("cannot start the embedded room server");
        }
        m_runtime.Static<Engine::RoomClient>().ConnectUsingSettings();
    }
    if (m_switching && m_runtime.Static<Engine::RoomClient>().GetState() == Engine::RoomClient::State::Disconnected) {
        m_switching = false;
        m_runtime.Static<Engine::RoomClient>().ConnectUsingSettings();
    }
    if (!m_carryOnPending) return;
    m_carryOnPending = false;
    CarryOn();
    m_runtime.Static<Engine::RoomClient>().ConnectUsingSettings();
}

void ServerKeeper::CarryOn() {
    if (m_own) {
        m_runtime.Log().Warning(fmt::format("connecting again to this game's room server on {}:{}", m_host, m_port));
        Use(Target::Own, LocalHost(), m_own->Port());
        return;
    }
    // True when the joined server never answered. Joining the same port again would fail the same
    // way, so the keeper moves on to a free port instead.
    bool sharedUnreachable = m_target == Target::Shared && !m_reached;
    // Tried first on each switch: if the game that held the port has quit, this one takes over the
    // port.
    if (OpenOwn(m_options.port)) return;
    if (m_options.port != 0 && !sharedUnreachable) {
        m_runtime.Log().Info(fmt::format("{}:{} is taken, most likely by another game's room server; joining it",
                                         LocalHost(), m_options.port));
        Use(Target::Shared, LocalHost(), m_options.port);
        return;
    }
    m_runtime.Log().Warning(fmt::format(
        "port {} is taken by something that does not answer as a room server; the embedded server takes a free port "
        "(other games on this machine will not find it)",
        m_options.port));
    if (!OpenOwn(0)) m_runtime.Log().Error("cannot start the embedded room server");
}
