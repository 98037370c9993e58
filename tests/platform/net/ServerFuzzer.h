#pragma once
// A fuzzer for the room server's message handling. From one seed it generates a reproducible
// storm of messages from several hostile peers over the in-memory network, in lockstep with a
// manual clock: well-formed messages with hostile field values, mutated encodings, random bytes,
// oversized datagrams, text that is not UTF-8, matchmaking churn, reconnects and jumps of time.
// Two honest participants share a room with whoever joins it; after every round the fuzzer
// checks what must always hold (see Violations in ServerFuzzer.cpp), and at the end that the
// honest pair is still served.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/ServerConfig.h"

namespace Engine::NetTest {

struct FuzzOptions {
    uint64_t seed = 1;
    int rounds = 20000;  // in each, one hostile peer sends a message or a burst, matchmakes or reconnects
    int peers = 6;         // hostile peers (one of them never says Hello)
};

struct FuzzResult {
    uint64_t messagesIn = 0;  // datagrams the server took in
    ServerStats stats;
    int reconnects = 0;       // hostile peers let go by the server and connected again
    int roomsSeen = 0;        // most rooms open at once
    uint64_t hostileRelays = 0;  // relays of hostile peers' messages that reached the honest pair
    std::vector<std::string> violations;  // "step N: what did not hold"; empty when all held
};

FuzzResult RunServerFuzz(const FuzzOptions& options);

}  // namespace Engine::NetTest
