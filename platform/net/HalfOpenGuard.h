#pragma once
// Admission of transport-level connection attempts. A half-open connection has been asked for
// but not completed; each one holds a peer slot, so a flood of fresh requests from one socket
// would otherwise fill every slot. The guard bounds them per source (address and port: one
// socket), per host (address) and in total, ends the ones that stay half-open too long, and
// logs refusals at most once per source per interval.
//
// The total is not first come, first served: a few flooding hosts would hold it all. Part of it
// is kept for newcomers (hosts that made no attempt lately), and a newcomer that finds the total
// full ends the oldest half-open slot to take its place. A flooding host keeps itself known with
// every attempt, so its refusals are its own: it never reaches the newcomers' share, and its old
// slots are the ones that go.
//
// The transport asks Admit() for every connection request before it handles it, and reports
// its slots now and then (Sweep); counts between sweeps include what was admitted since.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Engine {

class Logger;

struct HalfOpenLimits {
    size_t total = 256;         // half-open connections at once, all sources together
    size_t perHost = 16;        // ... from one address
    size_t perSource = 4;       // ... from one address and port
    double timeout = 3.0;       // seconds one may stay half-open before its slot is freed
    size_t reservedForNew = 64; // ... of the total (at most half), only for hosts that made no attempt lately
    double seenFor = 10.0;      // seconds a host's attempt keeps it known (not a newcomer)
    size_t hostsRemembered = 65536;  // hosts known at most; past it, new ones count as known
    double logInterval = 10.0;  // seconds between refusal lines about one source
    size_t sourcesLogged = 16;  // sources named per interval; the others are summed up in one line
};

// An IPv4 source: the address in network byte order, the port in host order.
struct SourceAddress {
    uint32_t host = 0;
    uint16_t port = 0;
    uint64_t Key() const { return uint64_t(host) << 16 | port; }
    std::string ToString() const;  // "127.0.0.1:4000"
};

class HalfOpenGuard {
public:
    explicit HalfOpenGuard(HalfOpenLimits limits = {}, Logger* log = nullptr);

    void SetLog(Logger* log) { m_log = log; }
    const HalfOpenLimits& Limits() const { return m_limits; }

    // A connection request from `source`: true when it may have a slot. Admitting a newcomer
    // when the total is full ends the oldest half-open slot: TakeEvicted() names it.
    bool Admit(SourceAddress source, double now);
    // Slots (with their sources) whose half-open connection the transport must end now.
    struct Eviction {
        size_t slot;
        SourceAddress source;
    };
    std::vector<Eviction> TakeEvicted() { return std::move(m_evicted); }
    // A connection from `source` was completed (in `slot`, when known): it counts no more
    // (without waiting for a sweep).
    void Completed(SourceAddress source, size_t slot = SIZE_MAX);

    // A sweep reports every half-open slot once; Expired() says whether that slot has been
    // half-open longer than the timeout (the transport then frees it).
    void BeginSweep(double now);
    bool Expired(size_t slot, SourceAddress source);
    // After the sweep's last Expired(): orders what it found by age, for eviction.
    void EndSweep();
    // Whether a sweep can find anything: something was admitted, or was half-open last time.
    bool NeedsSweep() const { return m_admittedSinceSweep > 0 || m_halfOpen > 0; }

    // Ends a log interval that is over (Admit does it too): summary lines for what was refused.
    void Tick(double now);

    size_t HalfOpen() const { return m_halfOpen + m_admittedSinceSweep; }
    uint64_t Refused() const { return m_refused; }
    uint64_t ExpiredCount() const { return m_expired; }
    uint64_t EvictedCount() const { return m_evictedTotal; }

private:
    struct Refusals {
        uint64_t count = 0;         // refused since its last line
        bool loggedThisInterval = false;
    };
    struct Slot {
        uint64_t source = UINT64_MAX;
        double since = 0;
        uint64_t seenInSweep = 0;
    };

    void Refuse(SourceAddress source, const char* why, size_t count, size_t limit);
    // Whether the host made no attempt lately; remembers this attempt either way.
    bool Newcomer(uint32_t host, double now);
    // Ends the oldest half-open slot the last sweep found (false when there is none).
    bool EvictOldest();
    void Uncount(SourceAddress source);
    void Write(const std::string& line);

    HalfOpenLimits m_limits;
    Logger* m_log;
    // Counts from the last sweep plus what was admitted since.
    std::unordered_map<uint64_t, size_t> m_bySource;
    std::unordered_map<uint32_t, size_t> m_byHost;
    size_t m_halfOpen = 0;
    size_t m_admittedSinceSweep = 0;
    std::vector<Slot> m_slots;  // by slot index
    uint64_t m_sweep = 0;
    double m_sweepTime = 0;
    // Refusal lines of the current interval.
    double m_intervalStart = -1e300;
    std::unordered_map<uint64_t, Refusals> m_refusals;
    size_t m_sourcesLoggedThisInterval = 0;
    uint64_t m_unnamedRefusals = 0;  // from sources past the interval's named ones
    uint64_t m_refused = 0;
    uint64_t m_expired = 0;
    uint64_t m_expiredThisInterval = 0;
    // Hosts known from their attempts: those of this period and of the one before.
    std::unordered_set<uint32_t> m_seenNow, m_seenBefore;
    double m_seenPeriodStart = -1e300;
    // Half-open slots of the last sweep, oldest first, and how many of them were evicted.
    struct Aged {
        double since;
        size_t slot;
        SourceAddress source;
    };
    std::vector<Aged> m_byAge;
    size_t m_nextToEvict = 0;
    std::vector<Eviction> m_evicted;
    uint64_t m_evictedTotal = 0;
    uint64_t m_evictedThisInterval = 0;
};

}  // namespace Engine
