// knockoff-server: the standalone room server.
//   knockoff-server [--bind ADDRESS] [--port N] [--directory redis://HOST:PORT --public-address HOST:PORT]
//                   [--metrics [ADDRESS:]PORT] [--drain-timeout S] [--log-level LEVEL] [--log-format text|json]
//                   [limits...]
// Every limit a server operator may set has an option; --help lists them with their defaults.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <ctime>
#include <chrono>

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/net/MetricsEndpoint.h"
#include "platform/net/LanBeaconSender.h"
#include "platform/net/RedisDirectory.h"
#include "platform/net/RoomServer.h"
#include "platform/net/RoomServerHost.h"
#include "platform/runtime/Log.h"

namespace {
// How the games on the network list this server.
std::string ServerBeaconName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "Room server";
    return fmt::format("Room server on {}", host);
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Knockoff room server"};
    Engine::EnetServerOptions options;
    Engine::ServerConfig config;
    double statusInterval = 10.0;
    app.add_option("--bind", options.bindAddress, "address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "UDP port to listen on (0: any free port)")->capture_default_str();
    bool announce = false;
    app.add_flag("--announce", announce,
                 fmt::format("Announce this server to games on the local network (a beacon a second on UDP port {})",
                             Engine::LanBeacon::BEACON_PORT));
    app.add_option("--status-interval", statusInterval, "seconds between status lines (0: none)")->capture_default_str();
    std::string logLevel = "info";
    app.add_option("--log-level", logLevel, "what the console shows: error, warning, info or debug")
        ->check(CLI::IsMember(Engine::ConsoleLevelNames()))
        ->capture_default_str();
    std::string logFormat = "text";
    app.add_option("--log-format", logFormat,
                   "text (for people; timestamped when not a terminal) or json (one object a line, for log shippers)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();

    // An option whose range is checked and whose default the help shows, in a group of the help.
    auto ranged = [&](const char* group, const char* name, auto& value, const char* what, const auto& range) {
        app.add_option(name, value, what)->check(range)->capture_default_str()->group(group);
    };
    const char* operations = "Operations";
    std::string metricsAddress;
    app.add_option("--metrics", metricsAddress,
                   "serve /metrics (Prometheus), /healthz and /readyz over HTTP on [ADDRESS:]PORT; off by default. "
                   "A PORT alone listens on loopback (127.0.0.1): any other address must be named, e.g. 0.0.0.0:9100")
        ->group(operations);
    double drainTimeout = 600.0;
    ranged(operations, "--drain-timeout", drainTimeout,
           "seconds a SIGTERM lets the rooms in play finish before the server exits anyway (a second SIGTERM "
           "exits at once)",
           CLI::Range(0.0, 86400.0));

    std::string directoryUrl;
    Engine::RedisDirectoryOptions directoryOptions;
    const char* nodes = "Several nodes";
    app.add_option("--directory", directoryUrl, "redis://HOST:PORT of the room directory this node shares with others")
        ->group(nodes);
    app.add_option("--public-address", directoryOptions.publicAddress,
                   "HOST:PORT players reach this node at (needed with --directory)")
        ->group(nodes);
    ranged(nodes, "--heartbeat-ttl", directoryOptions.heartbeatTtl,
           "seconds this node's rooms stay in the directory after it stops", CLI::Range(1.0, 60.0));
    ranged(nodes, "--ticket-ttl", directoryOptions.ticketTtl, "seconds a player sent to another node keeps its seat",
           CLI::Range(0.5, 60.0));

    ranged(nodes, "--directory-request-rate", config.directoryRequestRate,
           "seat requests a second one peer may send the directory on average", CLI::Range(0.1, 1000.0));
    ranged(nodes, "--directory-request-burst", config.directoryRequestBurst, "... and at once",
           CLI::Range(1.0, 1000.0));
    ranged(nodes, "--directory-queue", directoryOptions.maxQueued,
           "seat requests this node keeps waiting for the directory at most (more are refused)", CLI::Range(1, 100000));

    // Every limit: its range checked, its default shown, all in one group of the help.
    auto limit = [&](const char* name, auto& value, const char* what, const auto& range) {
        ranged("Limits", name, value, what, range);
    };
    limit("--max-peers", options.maxPeers, "connections the server takes at most (ENet walks every slot on each send)",
          CLI::Range(1, 4095));
    limit("--max-half-open", options.halfOpen.total,
          "connection attempts not yet completed at once, all sources together (keep it well under --max-peers)",
          CLI::Range(1, 4095));
    limit("--max-half-open-per-address", options.halfOpen.perHost, "... from one IP address", CLI::Range(1, 4095));
    limit("--max-half-open-per-source", options.halfOpen.perSource, "... from one address and port (one socket)",
          CLI::Range(1, 4095));
    limit("--half-open-timeout", options.halfOpen.timeout, "seconds an attempt may stay incomplete",
          CLI::Range(0.5, 60.0));
    limit("--half-open-reserved-new", options.halfOpen.reservedForNew,
          "... of --max-half-open, kept for addresses that made no attempt lately (a newcomer at a full total ends "
          "the oldest attempt)",
          CLI::Range(0, 4095));
    limit("--max-peers-per-address", config.maxPeersPerAddress, "connections from one IP address at most",
          CLI::Range(1, 4095));
    limit("--reserved-new-addresses", config.reservedForNewAddresses,
          "... of --max-peers, kept for addresses that hold no connection", CLI::Range(0, 4095));
    limit("--lobby-idle-timeout", config.lobbyIdleTimeout,
          "seconds a connection may stay in no room sending nothing but pings (0: no limit)", CLI::Range(0.0, 86400.0));
    limit("--message-rate", config.messageRate, "messages a second one peer may send on average",
          CLI::Range(1.0, 100000.0));
    limit("--message-burst", config.messageBurst, "messages one peer may send at once", CLI::Range(1.0, 100000.0));
    limit("--flood-kick", config.floodKickDrops, "messages over the rate within one second that end a connection",
          CLI::Range(1, 1000000));
    limit("--room-rate-per-seat", config.roomRatePerSeat, "messages a second a room may send, per seat",
          CLI::Range(1.0, 100000.0));
    limit("--room-burst-per-seat", config.roomBurstPerSeat, "messages a room may send at once, per seat",
          CLI::Range(1.0, 100000.0));
    auto bytes = CLI::Range(Engine::MIN_MESSAGE_LIMIT_BYTES, Engine::MAX_MESSAGE_LIMIT_BYTES);
    limit("--max-message-bytes", config.messageLimits.reliableBytes,
          "largest message on the reliable channel (clients learn it; a larger one ends the connection)", bytes);
    limit("--max-stream-bytes", config.messageLimits.unreliableBytes,
          "largest message on the unreliable channel (state streams)", bytes);
    limit("--room-buffer-entries", config.maxRoomBufferEntries,
          "objects and buffered calls a room keeps for later arrivals, shared equally by its seats",
          CLI::Range(size_t(1), size_t(1) << 20));
    limit("--room-buffer-bytes", config.maxRoomBufferBytes, "bytes of them, shared the same way",
          CLI::Range(size_t(1024), size_t(1) << 30));
    limit("--unlimited-room-seats", config.unlimitedRoomSeats,
          "seats a room of no capacity counts for its buffer shares and message rate", CLI::Range(1, 255));
    limit("--inactive-ttl", config.inactiveTtl, "seconds a leaver is kept in its room, able to come back",
          CLI::Range(0.0, 86400.0));
    limit("--max-inactive", config.maxInactivePerRoom, "leavers a room keeps at most",
          CLI::Range(size_t(0), size_t(4096)));
    limit("--named-join-rate", config.namedJoinRate,
          "joins by room name (and creates of a chosen name) a second one peer may ask on average "
          "(a hidden room's name is its key)",
          CLI::Range(0.01, 1000.0));
    limit("--named-join-burst", config.namedJoinBurst, "joins by room name one peer may ask at once",
          CLI::Range(1.0, 1000.0));
    limit("--named-join-rate-per-address", config.namedJoinRatePerAddress,
          "joins by room name a second all peers of one IP address may ask on average", CLI::Range(0.01, 10000.0));
    limit("--named-join-burst-per-address", config.namedJoinBurstPerAddress,
          "joins by room name all peers of one IP address may ask at once", CLI::Range(1.0, 10000.0));
    CLI11_PARSE(app, argc, argv);
    if (!directoryUrl.empty()) {
        std::string error;
        if (!Engine::ParseRedisUrl(directoryUrl, directoryOptions.host, directoryOptions.port, error)) {
            fmt::print(stderr, "--directory: {}\n", error);
            return 2;
        }
        if (directoryOptions.publicAddress.empty()) {
            fmt::print(stderr, "--directory needs --public-address HOST:PORT (where players reach this node)\n");
            return 2;
        }
    }
    directoryOptions.heartbeatInterval = std::min(1.0, directoryOptions.heartbeatTtl / 3.0);
    std::string metricsHost;
    uint16_t metricsPort = 0;
    if (!metricsAddress.empty()) {
        std::string error;
        if (!Engine::ParseMetricsAddress(metricsAddress, metricsHost, metricsPort, error)) {
            fmt::print(stderr, "--metrics: {}\n", error);
            return 2;
        }
    }

    // SIGINT and SIGTERM are collected by the loop instead of a handler, so no state is shared
    // with an interrupt.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Engine::Logger log;
    Engine::Logger::SetCurrent(&log);
    log.SetConsoleTag("[server] ");
    log.SetMinimumConsoleLevel(*Engine::ParseLogLevel(logLevel));
    log.ConfigureConsole(*Engine::ParseLogFormat(logFormat));
    Engine::RoomServerHost host(log, config);
    if (!host.Open(options)) return 1;
    if (!metricsAddress.empty() && !host.EnableMetrics(metricsHost, metricsPort)) return 1;
    std::unique_ptr<Engine::RedisDirectory> directory;
    if (!directoryUrl.empty()) {
        directory = std::make_unique<Engine::RedisDirectory>(log, directoryOptions);
        if (host.Metrics()) directory->SetMetrics(&host.Metrics()->Directory());
        host.SetDirectory(directory.get(), directory->NodeId().substr(0, 6));
        directory->Start();
    }

    std::unique_ptr<Engine::LanBeaconSender> beacon;
    if (announce) beacon = std::make_unique<Engine::LanBeaconSender>(log);
    if (announce && options.bindAddress.rfind("127.", 0) == 0)
        log.Warning(fmt::format("--announce with --bind {}: games on the network hear of this server but cannot reach "
                                "it (--bind 0.0.0.0 opens it to them)", options.bindAddress));
    std::string beaconName = ServerBeaconName();
    auto lastBeacon = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // SIGTERM drains: no new rooms, the rooms in play finish, then exit (0) when the last one
    // closes or --drain-timeout runs out; a second SIGTERM, or SIGINT, stops at once.
    using Clock = std::chrono::steady_clock;
    const timespec noWait{0, 0};
    std::optional<Clock::time_point> drainUntil;
    host.Run(
        [&] {
            if (beacon && std::chrono::steady_clock::now() - lastBeacon >= std::chrono::seconds(1)) {
                lastBeacon = std::chrono::steady_clock::now();
                Engine::BeaconInfo info;
                info.protocolVersion = Engine::PROTOCOL_VERSION;
                info.port = host.Port();
                info.players = uint8_t(std::min<size_t>(host.Server().PeerCount(), 255));
                info.name = beaconName;
                beacon->Send(info);
            }
            int signal = sigtimedwait(&stopSignals, nullptr, &noWait);
            if (signal == SIGTERM && !drainUntil) {
                log.Info(fmt::format("signal {}: draining (at most {:g} s; another SIGTERM stops at once)", signal,
                                     drainTimeout));
                drainUntil = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(drainTimeout));
                host.Server().Drain();
            } else if (signal > 0) {
                log.Info(fmt::format("signal {}: shutting down", signal));
                return false;
            }
            if (!drainUntil) return true;
            if (host.Server().RoomCount() == 0) {
                log.Info("drained: no room left open");
                return false;
            }
            if (Clock::now() >= *drainUntil) {
                log.Info(fmt::format("drain timeout: {} rooms still open are closed", host.Server().RoomCount()));
                return false;
            }
            return true;
        },
        statusInterval);
    return 0;
}
