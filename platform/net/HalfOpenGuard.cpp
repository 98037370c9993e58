#include "platform/net/HalfOpenGuard.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/runtime/Log.h"

namespace Engine {

std::string SourceAddress::ToString() const {
    const auto* b = reinterpret_cast<const uint8_t*>(&host);  // network order: first octet first
    return fmt::format("{}.{}.{}.{}:{}", b[0], b[1], b[2], b[3], port);
}

HalfOpenGuard::HalfOpenGuard(HalfOpenLimits limits, Logger* log) : m_limits(limits), m_log(log) {}

bool HalfOpenGuard::Admit(SourceAddress source, double now) {
    Tick(now);
    bool newcomer = Newcomer(source.host, now);
    auto host = m_byHost.find(source.host);
    size_t fromHost = host == m_byHost.end() ? 0 : host->second;
    if (fromHost >= m_limits.perHost) {
        Refuse(source, "half-open connections from that address", fromHost, m_limits.perHost);
        return false;
    }
    auto key = m_bySource.find(source.Key());
    size_t fromSource = key == m_bySource.end() ? 0 : key->second;
    if (fromSource >= m_limits.perSource) {
        Refuse(source, "half-open connections from that source", fromSource, m_limits.perSource);
        return false;
    }
    size_t total = HalfOpen();
    size_t shared = m_limits.total - std::min(m_limits.reservedForNew, m_limits.total / 2);
    if (!newcomer && total >= shared) {
        Refuse(source, "half-open connections on the server", total, shared);
        return false;
    }
    if (newcomer && total >= m_limits.total && !EvictOldest()) {
        Refuse(source, "half-open connections on the server", total, m_limits.total);
        return false;
    }
    ++m_bySource[source.Key()];
    ++m_byHost[source.host];
    ++m_admittedSinceSweep;
    return true;
}

bool HalfOpenGuard::Newcomer(uint32_t host, double now) {
    if (now - m_seenPeriodStart >= m_limits.seenFor) {
        if (now - m_seenPeriodStart >= 2 * m_limits.seenFor) m_seenNow.clear();  // both periods over
        m_seenBefore = std::move(m_seenNow);
        m_seenNow.clear();
        m_seenPeriodStart = now;
    }
    if (m_seenNow.count(host)) return false;
    bool known = m_seenBefore.count(host) > 0;
    // A flood from endless addresses must not make the memory endless: past the bound, the
    // rest are treated as known, so they share the total with the floods and not the reserve.
    if (m_seenNow.size() + m_seenBefore.size() >= m_limits.hostsRemembered) return false;
    m_seenNow.insert(host);
    return !known;
}

bool HalfOpenGuard::EvictOldest() {
    // Skips the slots completed (or evicted) since the sweep found them.
    while (m_nextToEvict < m_byAge.size() && m_slots[m_byAge[m_nextToEvict].slot].seenInSweep != m_sweep)
        ++m_nextToEvict;
    if (m_nextToEvict >= m_byAge.size()) return false;
    const Aged& oldest = m_byAge[m_nextToEvict++];
    Uncount(oldest.source);
    if (m_halfOpen > 0) --m_halfOpen;
    m_slots[oldest.slot].seenInSweep = 0;
    m_evicted.push_back({oldest.slot, oldest.source});
    ++m_evictedTotal;
    ++m_evictedThisInterval;
    return true;
}

void HalfOpenGuard::Uncount(SourceAddress source) {
    auto fromSource = m_bySource.find(source.Key());
    if (fromSource != m_bySource.end() && --fromSource->second == 0) m_bySource.erase(fromSource);
    auto fromHost = m_byHost.find(source.host);
    if (fromHost != m_byHost.end() && --fromHost->second == 0) m_byHost.erase(fromHost);
}

void HalfOpenGuard::Completed(SourceAddress source, size_t slot) {
    if (slot < m_slots.size()) m_slots[slot].seenInSweep = 0;  // no longer one to evict
    // A host that completes its handshakes is no flood: its next attempts are a newcomer's again.
    m_seenNow.erase(source.host);
    m_seenBefore.erase(source.host);
    auto fromSource = m_bySource.find(source.Key());
    if (fromSource == m_bySource.end()) return;  // not counted (a sweep saw it done already)
    if (--fromSource->second == 0) m_bySource.erase(fromSource);
    auto fromHost = m_byHost.find(source.host);
    if (fromHost != m_byHost.end() && --fromHost->second == 0) m_byHost.erase(fromHost);
    if (m_admittedSinceSweep > 0) --m_admittedSinceSweep;
    else if (m_halfOpen > 0) --m_halfOpen;
}

void HalfOpenGuard::Refuse(SourceAddress source, const char* why, size_t count, size_t limit) {
    ++m_refused;
    auto it = m_refusals.find(source.Key());
    if (it == m_refusals.end()) {
        // A spoofed flood brings endless sources: only so many get a line of their own.
        if (m_sourcesLoggedThisInterval >= m_limits.sourcesLogged) {
            ++m_unnamedRefusals;
            return;
        }
        it = m_refusals.emplace(source.Key(), Refusals{}).first;
    }
    Refusals& refusals = it->second;
    // The first refusal of a source writes the line and is not in count. Six refusals in one
    // interval give one line and count 5, which Tick reports as "5 more".
    if (refusals.loggedThisInterval) {
        ++refusals.count;
        return;
    }
    refusals.loggedThisInterval = true;
    ++m_sourcesLoggedThisInterval;
    Write(fmt::format("refused connection attempts from {}: {} {} (limit {}); further refusals from it are counted "
                      "for {:g} s",
                      source.ToString(), count, why, limit, m_limits.logInterval));
}

void HalfOpenGuard::Tick(double now) {
    if (now - m_intervalStart < m_limits.logInterval) return;
    uint64_t more = m_unnamedRefusals;
    for (auto& [key, refusals] : m_refusals) more += refusals.count;
    if (more > 0 || m_expiredThisInterval > 0)
        Write(fmt::format("in the last {:g} s: {} more connection attempts refused ({} from sources not named), {} "
                          "half-open connections timed out",
                          m_limits.logInterval, more, m_unnamedRefusals, m_expiredThisInterval));
    if (m_evictedThisInterval > 0)
        Write(fmt::format("in the last {:g} s: {} oldest half-open connections ended to let new sources in",
                          m_limits.logInterval, m_evictedThisInterval));
    m_evictedThisInterval = 0;
    m_refusals.clear();
    m_sourcesLoggedThisInterval = 0;
    m_unnamedRefusals = 0;
    m_expiredThisInterval = 0;
    m_intervalStart = now;
}

void HalfOpenGuard::BeginSweep(double now) {
    ++m_sweep;
    m_sweepTime = now;
    m_bySource.clear();
    m_byHost.clear();
    m_halfOpen = 0;
    m_admittedSinceSweep = 0;
    m_byAge.clear();
    m_nextToEvict = 0;
}

void HalfOpenGuard::EndSweep() {
    std::sort(m_byAge.begin(), m_byAge.end(), [](const Aged& a, const Aged& b) { return a.since < b.since; });
}

bool HalfOpenGuard::Expired(size_t slot, SourceAddress source) {
    if (slot >= m_slots.size()) m_slots.resize(slot + 1);
    Slot& s = m_slots[slot];
    // Not half-open at the last sweep, or from someone else then: half-open since now.
    if (s.seenInSweep + 1 != m_sweep || s.source != source.Key()) s.since = m_sweepTime;
    s.seenInSweep = m_sweep;
    s.source = source.Key();
    if (m_sweepTime - s.since > m_limits.timeout) {
        s.seenInSweep = 0;
        ++m_expired;
        ++m_expiredThisInterval;
        return true;
    }
    ++m_bySource[source.Key()];
    ++m_byHost[source.host];
    ++m_halfOpen;
    m_byAge.push_back({s.since, slot, source});
    return false;
}

void HalfOpenGuard::Write(const std::string& line) {
    if (m_log) m_log->Warning(line);
}

}  // namespace Engine
