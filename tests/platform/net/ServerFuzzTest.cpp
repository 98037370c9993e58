// The room server under a seeded storm of hostile messages (ServerFuzzer.h): nothing that must
// hold breaks, and the honest participants are still served. A failing seed reproduces with
//   build/tests/platform/net/net_server_fuzz --seed N --rounds R

#include <gtest/gtest.h>

#include "ServerFuzzer.h"

namespace Engine::NetTest {
namespace {

struct SeedCase {
    uint64_t seed;
    int rounds;
    friend void PrintTo(const SeedCase& c, std::ostream* os) { *os << "seed_" << c.seed << ", " << c.rounds << " rounds"; }
};

class ServerFuzzTest : public ::testing::TestWithParam<SeedCase> {};

TEST_P(ServerFuzzTest, HoldsEverythingAndStillServesTheHonestPair) {
    FuzzOptions options;
    options.seed = GetParam().seed;
    options.rounds = GetParam().rounds;
    FuzzResult result = RunServerFuzz(options);
    for (const std::string& violation : result.violations) ADD_FAILURE() << "seed " << options.seed << ", " << violation;
    // The storm reached the server, went through its every kind of refusal, and what passed
    // was relayed into the honest pair's room too.
    EXPECT_GE(result.messagesIn, uint64_t(options.rounds) / 2);
    EXPECT_GT(result.hostileRelays, 0u);
    for (DropReason reason : {DropReason::Oversized, DropReason::Malformed, DropReason::Invalid, DropReason::RateLimited,
                              DropReason::Unauthorized, DropReason::NotInRoom})
        EXPECT_GT(result.stats.Drops(reason), 0u) << DropReasonName(reason);
    EXPECT_GT(result.reconnects, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ServerFuzzTest,
                         ::testing::Values(SeedCase{1, 50000}, SeedCase{2, 50000}, SeedCase{20240611, 50000}),
                         [](const auto& info) { return "seed_" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace Engine::NetTest
