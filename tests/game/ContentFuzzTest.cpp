// A bounded run of the content loader's fuzz target (ContentFuzzer.h): broken copies of the
// project's files and generated scenes, loaded and played, none of them taking the game down.
// A longer run by hand: build/tests/game/content_fuzz --seed S --cases N (see the README).

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/game/ContentFuzzer.h"

namespace ContentFuzz {
// Test names show the kind, not its bytes.
void PrintTo(Kind kind, std::ostream* out) { *out << KindName(kind); }
}  // namespace ContentFuzz

namespace {

using namespace ContentFuzz;

constexpr uint64_t SEED = 20240611;
constexpr uint64_t CASES = 150;  // of each kind

const ContentFuzzer& Fuzzer() {
    static const ContentFuzzer fuzzer(KNOCKOFF_CONTENT_DIR);
    return fuzzer;
}

class ContentFuzzRun : public ::testing::TestWithParam<Kind> {};

TEST_P(ContentFuzzRun, BrokenFilesAreRefusedOrPlayedWithoutCrashThrowOrRunawayMemory) {
    ContentFuzzer::LimitHeap();
    const ContentFuzzer& fuzzer = Fuzzer();
    int loaded = 0, refused = 0;
    for (uint64_t i = 0; i < CASES; ++i) {
        Case c = fuzzer.Make(SEED, i, GetParam());
        // Printed before the case runs: a crash names the case that caused it.
        std::printf("%s\n", ContentFuzzer::Describe(c).c_str());
        std::fflush(stdout);
        Result r = fuzzer.Run(c);
        EXPECT_EQ(r.failure, "") << ContentFuzzer::Describe(c) << "\nrepeat it with: content_fuzz --seed " << SEED
                                 << " --from " << i << " --cases 1 --kind " << KindName(GetParam()) << " --print";
        ++(r.loaded ? loaded : refused);
    }
    // The run means something only when its files are neither all refused nor all harmless.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContentFuzzRun,
                         ::testing::Values(Kind::Scene, Kind::Template, Kind::Settings, Kind::Generated),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST(ContentFuzzCases, ASeedAndIndexAlwaysMakeTheSameFile) {
    const ContentFuzzer& fuzzer = Fuzzer();
    for (uint64_t i = 0; i < 8; ++i) {
        Case a = fuzzer.Make(SEED, i), b = fuzzer.Make(SEED, i), other = fuzzer.Make(SEED + 1, i);
        EXPECT_EQ(a.text, b.text) << i;
        EXPECT_EQ(a.assetPath, b.assetPath) << i;
        EXPECT_NE(a.text, other.text) << i;
    }
}

}  // namespace
