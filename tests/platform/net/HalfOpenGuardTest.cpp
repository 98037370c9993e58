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

}  // namespace
}  // namespace Engine
