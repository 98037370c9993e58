// knockoff-server: the standalone room server.
//   knockoff-server [--bind ADDRESS] [--port N] [--log-level LEVEL]

#include <csignal>
#include <ctime>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/net/RoomServerHost.h"
#include "platform/runtime/Log.h"

int main(int argc, char** argv) {
    CLI::App app{"Knockoff room server"};
    Engine::EnetServerOptions options;
    double statusInterval = 10.0;
    app.add_option("--bind", options.bindAddress, "address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "UDP port to listen on (0: any free port)")->capture_default_str();
    app.add_option("--status-interval", statusInterval, "seconds between status lines (0: none)")->capture_default_str();
    app.add_option("--max-peers", options.maxPeers, "connections the server takes at most (ENet walks every slot on each send)")
        ->check(CLI::Range(1, 4095))
        ->capture_default_str();
    std::string logLevel = "info";
    app.add_option("--log-level", logLevel, "what the console shows: error, warning, info or debug")
        ->check(CLI::IsMember(Engine::ConsoleLevelNames()))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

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
    Engine::RoomServerHost host(log);
    if (!host.Open(options)) return 1;

    const timespec noWait{0, 0};
    host.Run(
        [&] {
            int signal = sigtimedwait(&stopSignals, nullptr, &noWait);
            if (signal > 0) log.Info(fmt::format("signal {}: shutting down", signal));
            return signal <= 0;
        },
        statusInterval);
    return 0;
}
