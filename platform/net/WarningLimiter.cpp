/*
 * Opens a window at a sender's first warning, lets m_lines through and counts the rest. Allow
 * never checks whether an open window has run out, so a sender gets a new allowance only once
 * Flush erases it.
 */
#include "platform/net/WarningLimiter.h"

namespace Engine {

bool WarningLimiter::Allow(int sender, double now) {
    auto [it, opened] = m_windows.try_emplace(sender);
    Window& window = it->second;
    if (opened) window.start = now;
    if (window.written < m_lines) {
        ++window.written;
        return true;
    }
    ++window.held;
    return false;
}

void WarningLimiter::Flush(double now, const std::function<void(int, uint64_t)>& summary) {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (now - it->second.start < m_interval) {
            ++it;
            continue;
        }
        if (it->second.held > 0) summary(it->first, it->second.held);
        it = m_windows.erase(it);
    }
}

}  // namespace Engine
