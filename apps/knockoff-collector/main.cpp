// knockoff-collector: a local endpoint for the game's product-analytics uploads.
//   knockoff-collector [--bind ADDRESS] [--port N] [--out FILE] [--max-bytes N] [--fail-rate F]
//                      [--slow-ms N] [--api-key KEY] [--seed N] [--quiet]
// Point the game at it with `knockoff --analytics-endpoint http://127.0.0.1:8125/2/httpapi`.

#include <csignal>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "apps/knockoff-collector/Collector.h"

int main(int argc, char** argv) {
    Collector::Options options;
    CLI::App app{"Knockoff's local collector of product-analytics uploads"};
    app.add_option("--bind", options.bind, "Address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "TCP port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--out", options.out, "Append the taken events as JSON lines to FILE (default: standard output)");
    app.add_option("--max-bytes", options.maxBodyBytes, "Bodies larger than this are answered 413")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--fail-rate", options.failRate, "Share of requests answered 429 or 503 on purpose (0 to 1)")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--slow-ms", options.slowMs, "Milliseconds to wait before every answer")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--api-key", options.apiKey, "Take only uploads with this API key (default: any)");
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
    return 0;
}
