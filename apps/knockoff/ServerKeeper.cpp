#include "apps/knockoff/ServerKeeper.h"

#include <fmt/format.h>

#include "platform/net/EnetTransport.h"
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

void ServerKeeper::OnConnectedToMaster() { m_reached = true; }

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
    if (m_reconnectPending) {
        m_reconnectPending = false;
        m_runtime.Static<Engine::RoomClient>().ConnectUsingSettings();
        return;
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
    bool sharedUnreachable = m_target == Target::Shared && !m_reached;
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
