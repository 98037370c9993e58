#pragma once
// A list of callbacks without arguments. Listeners may be added and removed at any time, even
// while the event runs; they run in the order in which they were added.

#include <cstdint>
#include <functional>
#include <vector>

namespace QModules::UserConsent {

class ConsentEvent {
public:
    using Handle = uint64_t;

    Handle Add(std::function<void()> listener) {
        m_listeners.push_back({++m_lastHandle, std::move(listener)});
        return m_lastHandle;
    }
    void Remove(Handle handle) {
        std::erase_if(m_listeners, [handle](const Entry& e) { return e.handle == handle; });
    }
    bool HasListeners() const { return !m_listeners.empty(); }

    void Invoke() {
        auto listeners = m_listeners;  // a listener may change the list
        for (auto& entry : listeners) entry.listener();
    }

private:
    struct Entry {
        Handle handle;
        std::function<void()> listener;
    };
    std::vector<Entry> m_listeners;
    Handle m_lastHandle = 0;
};

}  // namespace QModules::UserConsent
