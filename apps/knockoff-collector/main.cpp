// knockoff-collector: a local endpoint for the game's product-analytics uploads.
//   knockoff-collector [--bind ADDRESS] [--port N] [--out FILE] [--max-bytes N] [--fail-rate F]
//                      [--slow-ms N] [--api-key KEY] [--seed N] [--quiet] [--enforce-rate]
//                      [--events-per-second N] [--max-events N] [--header-timeout S] [--body-timeout S]
//                      [--keep-alive-timeout S] [--request-timeout S] [--max-connections N]
//                      [--max-seen-ids N]
// Point the game at it with `knockoff --analytics-endpoint http://127.0.0.1:8125/2/httpapi`.

#include <csignal>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "apps/knockoff-collector/Collector.h"

int main(int argc, char** argv) {
    Collector::Options options;
    CLI::App app{"Knockoff's local collector of product-analytics uploads"};
    // A count, a size or a time: above zero, its default shown.
    auto positive = [&](const char* name, auto& value, const char* what) {
        app.add_option(name, value, what)->check(CLI::PositiveNumber)->capture_default_str();
    };
    app.add_option("--bind", options.bind, "Address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "TCP port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--out", options.out, "Append the taken events as JSON lines to FILE (default: standard output)");
    positive("--max-bytes", options.maxBodyBytes, "Bodies larger than this are answered 413");
    app.add_option("--fail-rate", options.failRate, "Share of requests answered 429 or 503 on purpose (0 to 1)")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--slow-ms", options.slowMs, "Milliseconds to wait before every answer")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--api-key", options.apiKey, "Take only uploads with this API key (default: any key not empty)");
    app.add_flag("--enforce-rate", options.enforceRate, "Answer 429 to a device over --events-per-second");
    positive("--events-per-second", options.eventsPerSecond, "Events a second per device with --enforce-rate");
    positive("--max-events", options.maxEventsPerBatch, "Batches of more events are answered 413");
    positive("--header-timeout", options.limits.headerSeconds, "Seconds from a request's first byte to its last header");
    positive("--body-timeout", options.limits.bodySeconds, "Seconds from the last header to the body's last byte");
    positive("--keep-alive-timeout", options.limits.keepAliveSeconds, "Seconds a connection may wait between requests");
    positive("--request-timeout", options.limits.requestSeconds, "Seconds from a request's first byte to its answer");
    positive("--max-connections", options.limits.maxConnections, "Open connections at most");
    positive("--max-seen-ids", options.maxSeenIds, "insert_ids remembered for 7 days at most, the oldest forgotten first");
    app.add_option("--seed", options.seed, "Seed of --fail-rate's randomness");
    app.add_flag("--quiet", options.quiet, "No status line per request");
    CLI11_PARSE(app, argc, argv);

    // SIGINT and SIGTERM are waited for here instead of in a handler; the server's threads
    // inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Collector::Server server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "knockoff-collector: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "knockoff-collector: listening on %s\n", server.Url().c_str());
    std::fflush(stderr);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    Collector::Stats stats = server.GetStats();
    std::fprintf(stderr, "knockoff-collector: stopped; %lld requests, %lld events taken, %lld duplicates dropped\n",
                 static_cast<long long>(stats.requests), static_cast<long long>(stats.accepted),
                 static_cast<long long>(stats.duplicates));
    std::fprintf(stderr,
                 "knockoff-collector: refused %lld malformed, %lld too large, %lld throttled; %lld connections timed "
                 "out, %lld turned away\n",
                 static_cast<long long>(stats.malformed), static_cast<long long>(stats.tooLarge),
                 static_cast<long long>(stats.throttled), static_cast<long long>(stats.connections.timedOut),
                 static_cast<long long>(stats.connections.turnedAway));
    return 0;
}
