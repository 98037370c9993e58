// net_server_fuzz: the server fuzzer by hand, for longer runs than the test suite's.
//   net_server_fuzz [--seed N] [--rounds R] [--peers P] [--runs K]
// Runs K seeds from N on; prints each run's figures and every violation; exits 1 on any.

#include <cstdio>

#include <CLI/CLI.hpp>

#include "ServerFuzzer.h"

int main(int argc, char** argv) {
    CLI::App app{"Fuzzes the room server's message handling from a seed"};
    Engine::NetTest::FuzzOptions options;
    int runs = 1;
    app.add_option("--seed", options.seed, "first seed")->capture_default_str();
    app.add_option("--rounds", options.rounds, "rounds per run (a message, a burst, matchmaking or a reconnect)")
        ->capture_default_str();
    app.add_option("--peers", options.peers, "hostile peers")->check(CLI::Range(1, 64))->capture_default_str();
    app.add_option("--runs", runs, "seeds to run, one after another")->check(CLI::PositiveNumber)->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    int failed = 0;
    for (int run = 0; run < runs; ++run, ++options.seed) {
        Engine::NetTest::FuzzResult result = Engine::NetTest::RunServerFuzz(options);
        std::printf("seed %llu: %llu messages in, %llu dropped, %llu relayed to the honest pair, %d reconnects, %d rooms "
                    "at most, %zu violations\n",
                    (unsigned long long)options.seed, (unsigned long long)result.messagesIn,
                    (unsigned long long)result.stats.Dropped(), (unsigned long long)result.hostileRelays,
                    result.reconnects, result.roomsSeen, result.violations.size());
        for (const std::string& violation : result.violations) std::printf("  %s\n", violation.c_str());
        failed += !result.violations.empty();
    }
    return failed ? 1 : 0;
}
