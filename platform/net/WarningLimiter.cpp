#include "platform/net/WarningLimiter.h"

namespace Engine {

template <class Sender>
bool BasicWarningLimiter<Sender>::Allow(const Sender& sender, double now) {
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

template <class Sender>
void BasicWarningLimiter<Sender>::Flush(double now, const std::function<void(const Sender&, uint64_t)>& summary) {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (now - it->second.start < m_interval) {
            ++it;
            continue;
        }
        if (it->second.held > 0) summary(it->first, it->second.held);
        it = m_windows.erase(it);
    }
}

template class BasicWarningLimiter<int>;
template class BasicWarningLimiter<std::string>;

}  // namespace Engine
