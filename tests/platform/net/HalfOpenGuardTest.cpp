// The half-open guard's admissions, timeouts and refusal lines, with time given by the test.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "platform/net/HalfOpenGuard.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {

SourceAddress At(const char* ip, uint16_t port) {
    SourceAddress source;
    inet_pton(AF_INET, ip, &source.host);
    source.port = port;
    return source;
}

HalfOpenLimits Small() {
    HalfOpenLimits limits;
    limits.total = 6;
    limits.perHost = 4;
    limits.perSource = 2;
    limits.timeout = 3.0;
    limits.logInterval = 10.0;
    limits.sourcesLogged = 3;
    limits.reservedForNew = 0;  // first come, first served: the cases below count the caps alone
    return limits;
}

struct AdmitCase {
    const char* name;
    std::vector<SourceAddress> requests;  // in order, all at once
    std::vector<bool> admitted;
    friend void PrintTo(const AdmitCase& c, std::ostream* os) { *os << c.name; }
};

class AdmitTest : public ::testing::TestWithParam<AdmitCase> {};

TEST_P(AdmitTest, LetsInAsManyAsEachLimitAllows) {
    const AdmitCase& c = GetParam();
    HalfOpenGuard guard(Small());
    std::vector<bool> admitted;
    for (const SourceAddress& source : c.requests) admitted.push_back(guard.Admit(source, 1.0));
    EXPECT_EQ(admitted, c.admitted);
}

const SourceAddress A1 = At("10.0.0.1", 4000), A2 = At("10.0.0.1", 4001), A3 = At("10.0.0.1", 4002);
const SourceAddress B1 = At("10.0.0.2", 4000), C1 = At("10.0.0.3", 4000), D1 = At("10.0.0.4", 4000);

INSTANTIATE_TEST_SUITE_P(
    Limits, AdmitTest,
    ::testing::Values(AdmitCase{"per_source", {A1, A1, A1, A1}, {true, true, false, false}},
                      AdmitCase{"another_source_of_the_address", {A1, A1, A1, A2}, {true, true, false, true}},
                      AdmitCase{"per_address", {A1, A1, A2, A2, A3}, {true, true, true, true, false}},
                      AdmitCase{"another_address", {A1, A1, A2, A2, A3, B1}, {true, true, true, true, false, true}},
                      AdmitCase{"in_total", {A1, A1, B1, B1, C1, C1, D1}, {true, true, true, true, true, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HalfOpenGuard, ASlotHalfOpenPastTheTimeoutIsFreedAndItsSourceMayTryAgain) {
    HalfOpenGuard guard(Small());
    ASSERT_TRUE(guard.Admit(A1, 0.0));
    ASSERT_TRUE(guard.Admit(A1, 0.0));
    EXPECT_FALSE(guard.Admit(A1, 0.0));
    // Sweeps find both still half-open: kept until the timeout has passed.
    struct Sweep {
        double at;
        bool expired;
    } sweeps[] = {{0.05, false}, {1.0, false}, {3.0, false}, {3.1, true}};
    for (const Sweep& sweep : sweeps) {
        guard.BeginSweep(sweep.at);
        EXPECT_EQ(guard.Expired(7, A1), sweep.expired) << sweep.at;
        EXPECT_EQ(guard.Expired(9, A1), sweep.expired) << sweep.at;
        if (!sweep.expired) {
            EXPECT_FALSE(guard.Admit(A1, sweep.at)) << sweep.at;
        }
    }
    EXPECT_EQ(guard.ExpiredCount(), 2u);
    EXPECT_TRUE(guard.Admit(A1, 3.2));
}

TEST(HalfOpenGuard, ACompletedConnectionNoLongerCounts) {
    HalfOpenGuard guard(Small());
    // Completed before any sweep: its source may go on at once (honest clients connect in quick
    // succession from one address, faster than sweeps come).
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(guard.Admit(i % 2 ? A1 : A2, 0.001 * i)) << i;
        guard.Completed(i % 2 ? A1 : A2);
    }
    EXPECT_EQ(guard.HalfOpen(), 0u);
    ASSERT_TRUE(guard.Admit(A1, 0.0));
    ASSERT_TRUE(guard.Admit(A1, 0.0));
    guard.BeginSweep(0.05);
    EXPECT_FALSE(guard.Expired(3, A1));  // slot 4 connected meanwhile: not reported
    EXPECT_EQ(guard.HalfOpen(), 1u);
    EXPECT_TRUE(guard.Admit(A1, 0.06));
    EXPECT_FALSE(guard.Admit(A1, 0.06));
    // A slot taken over by another source since the last sweep starts its own time.
    guard.BeginSweep(3.5);
    EXPECT_FALSE(guard.Expired(3, B1));
    EXPECT_EQ(guard.HalfOpen(), 1u);
}

TEST(HalfOpenGuard, RefusalsAreLoggedOncePerSourceAndIntervalAndSummedUpAfterIt) {
    Logger log;
    log.SetConsole(false);
    log.SetCapture(true);
    HalfOpenGuard guard(Small(), &log);
    guard.Admit(A1, 0.0);
    guard.Admit(A1, 0.0);
    for (int i = 0; i < 100; ++i) guard.Admit(A1, 0.001 * i);
    ASSERT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains("refused connection attempts from 10.0.0.1:4000: 2 half-open connections from that "
                             "source (limit 2)"));
    // Five more sources refused for the total: of three sources named an interval, two are left.
    guard.Admit(B1, 1.0);
    guard.Admit(B1, 1.0);
    guard.Admit(C1, 1.0);
    guard.Admit(C1, 1.0);
    for (uint16_t port = 5000; port < 5005; ++port) guard.Admit(At("10.0.1.1", port), 1.0);
    EXPECT_EQ(log.Count(LogLevel::Warning), 3);
    EXPECT_TRUE(log.Contains("from 10.0.1.1:5001: 6 half-open connections on the server (limit 6)"));
    EXPECT_FALSE(log.Contains("from 10.0.1.1:5002"));
    EXPECT_EQ(guard.Refused(), 105u);

    guard.Tick(10.0);  // the interval is over
    EXPECT_EQ(log.Count(LogLevel::Warning), 4);
    EXPECT_TRUE(log.Contains("in the last 10 s: 102 more connection attempts refused (3 from sources not named)"))
        << log.Captured().back().text;
    guard.Admit(A1, 10.5);  // named again in the new interval
    EXPECT_EQ(log.Count(LogLevel::Warning), 5);
    guard.Tick(20.0);
    guard.Tick(30.0);  // nothing more to say
    EXPECT_EQ(log.Count(LogLevel::Warning), 5);
}

// ---- the total under a flood of a few hosts ----

HalfOpenLimits WithReserve() {
    HalfOpenLimits limits = Small();
    limits.total = 8;
    limits.perHost = 4;
    limits.perSource = 4;
    limits.reservedForNew = 2;
    return limits;
}

// Two flooding hosts, known from their own attempts, fill what they may of the total; a host
// that made no attempt lately still gets in, twice over, and the floods' refusals stay theirs.
TEST(HalfOpenGuard, AShareOfTheTotalIsKeptForHostsNotSeenLately) {
    HalfOpenGuard guard(WithReserve());
    const SourceAddress F1 = At("10.0.9.1", 4000), F2 = At("10.0.9.2", 4000), F3 = At("10.0.9.3", 4000);
    int admitted = 0;
    for (int i = 0; i < 40; ++i) admitted += guard.Admit(i % 3 == 0 ? F1 : i % 3 == 1 ? F2 : F3, 0.001 * i);
    EXPECT_EQ(admitted, 6) << "the floods reach the newcomers' share";
    EXPECT_TRUE(guard.Admit(B1, 0.1));
    EXPECT_TRUE(guard.Admit(C1, 0.1));
    EXPECT_EQ(guard.HalfOpen(), 8u);
    // Known from now on: B1's second attempt is no newcomer's.
    EXPECT_FALSE(guard.Admit(B1, 0.1));
    // Forgotten two periods later: a newcomer again.
    guard.BeginSweep(0.2);
    guard.EndSweep();
    EXPECT_TRUE(guard.Admit(B1, 25.0));
}

// Past the total, a newcomer ends the oldest attempt of the last sweep (a flood's, by age), not
// one completed since; with nothing left to end it is refused.
TEST(HalfOpenGuard, ANewcomerAtAFullTotalEndsTheOldestHalfOpenSlot) {
    HalfOpenLimits limits = WithReserve();
    limits.total = 4;
    limits.reservedForNew = 4;
    HalfOpenGuard guard(limits);
    const SourceAddress F1 = At("10.0.9.1", 4000);
    ASSERT_TRUE(guard.Admit(F1, 0.0));
    guard.BeginSweep(0.05);
    EXPECT_FALSE(guard.Expired(2, F1));
    guard.EndSweep();
    ASSERT_TRUE(guard.Admit(A1, 0.1));
    ASSERT_TRUE(guard.Admit(B1, 0.1));
    ASSERT_TRUE(guard.Admit(C1, 0.1));
    guard.BeginSweep(0.2);
    EXPECT_FALSE(guard.Expired(0, C1));
    EXPECT_FALSE(guard.Expired(1, A1));
    EXPECT_FALSE(guard.Expired(2, F1));  // half-open since 0.05: the oldest
    EXPECT_FALSE(guard.Expired(3, B1));
    guard.EndSweep();
    guard.Completed(C1, 0);  // its handshake finished after the sweep
    EXPECT_EQ(guard.HalfOpen(), 3u);
    ASSERT_TRUE(guard.Admit(D1, 0.25));  // a free slot: nothing ended
    EXPECT_TRUE(guard.TakeEvicted().empty());

    std::vector<size_t> ended;
    ASSERT_TRUE(guard.Admit(At("10.0.5.5", 4000), 0.3));
    for (const HalfOpenGuard::Eviction& eviction : guard.TakeEvicted()) ended.push_back(eviction.slot);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], 2u);  // F1's
    for (const char* newcomer : {"10.0.5.6", "10.0.5.7"}) {
        ASSERT_TRUE(guard.Admit(At(newcomer, 4000), 0.3)) << newcomer;
        for (const HalfOpenGuard::Eviction& eviction : guard.TakeEvicted()) ended.push_back(eviction.slot);
    }
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_NE(ended[1], 0u);  // never the completed one
    EXPECT_NE(ended[2], 0u);
    EXPECT_NE(ended[1], ended[2]);
    EXPECT_EQ(guard.EvictedCount(), 3u);
    // Everything the sweep found is ended or done: the next newcomer waits for a sweep.
    EXPECT_FALSE(guard.Admit(At("10.0.5.8", 4000), 0.3));
    EXPECT_TRUE(guard.TakeEvicted().empty());
}

}  // namespace
}  // namespace Engine
