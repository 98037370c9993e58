#include "platform/net/LogRateCap.h"

#include <fmt/format.h>

namespace Engine {

bool LogRateCap::Allow(const char* kind, double now) {
    if (m_bucket.Take(now)) return true;
    if (m_held.empty()) m_intervalStart = now;
    ++m_held[kind];
    ++m_heldTotal;
    return false;
}

std::string LogRateCap::Flush(double now) {
    if (m_held.empty() || now - m_intervalStart < m_interval) return {};
    std::string counts;
    uint64_t total = 0;
    for (auto& [kind, n] : m_held) {
        counts += fmt::format("{}{} {}", counts.empty() ? "" : ", ", n, kind);
        total += n;
    }
    m_held.clear();
    return fmt::format("{} over {:g} a second, not logged in the last {:g} s: {} ({})", m_what, m_rate, m_interval,
                       total, counts);
}

}  // namespace Engine
