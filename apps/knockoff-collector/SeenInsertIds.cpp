#include "apps/knockoff-collector/SeenInsertIds.h"

#include <algorithm>

namespace Collector {

SeenInsertIds::SeenInsertIds(int64_t windowMs, size_t maxIds) : m_windowMs(windowMs), m_maxIds(std::max<size_t>(1, maxIds)) {}

std::string SeenInsertIds::Key(std::string_view device, std::string_view insertId) {
    std::string key;
    key.reserve(device.size() + insertId.size() + 1);
    key += device;
    key += '\n';  // no id holds a line break that would make two keys alike
    key += insertId;
    return key;
}

void SeenInsertIds::Expire(int64_t nowMs) {
    while (!m_order.empty() && (m_order.front().first <= nowMs - m_windowMs || m_order.size() > m_maxIds)) {
        auto found = m_takenAt.find(m_order.front().second);
        // A key taken again after it expired has a later entry of its own further on.
        if (found != m_takenAt.end() && found->second == m_order.front().first) m_takenAt.erase(found);
        m_order.pop_front();
    }
}

bool SeenInsertIds::Take(std::string_view device, std::string_view insertId, int64_t nowMs) {
    Expire(nowMs);
    std::string key = Key(device, insertId);
    auto [at, inserted] = m_takenAt.emplace(key, nowMs);
    if (!inserted) return false;
    m_order.emplace_back(nowMs, std::move(key));
    if (m_order.size() > m_maxIds) Expire(nowMs);
    return true;
}

}  // namespace Collector
