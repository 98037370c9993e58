#pragma once
// The insert_ids the collector has taken, per device, for as long as the services drop repeats
// (7 days): past the window an id may be taken again, and past the size cap the oldest ids are
// forgotten first, so memory stays bounded however long the collector runs.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Collector {

class SeenInsertIds {
public:
    SeenInsertIds(int64_t windowMs, size_t maxIds);

    // True when DEVICE's INSERT_ID is new within the window (it is then remembered at NOW_MS).
    bool Take(std::string_view device, std::string_view insertId, int64_t nowMs);
    size_t Size() const { return m_takenAt.size(); }

private:
    static std::string Key(std::string_view device, std::string_view insertId);
    void Expire(int64_t nowMs);

    int64_t m_windowMs;
    size_t m_maxIds;
    std::unordered_map<std::string, int64_t> m_takenAt;
    std::deque<std::pair<int64_t, std::string>> m_order;  // oldest first
};

}  // namespace Collector
