#include "modules/event_manager/EventManager.h"

#include <algorithm>
#include <functional>

#include "platform/runtime/Runtime.h"

namespace QEventManager {

EventManager& EventManager::Instance() { return Engine::CurrentRuntime().Static<EventManager>(); }

size_t EventManager::KeyHash::operator()(const CallbackKey& k) const {
    size_t h = std::hash<const void*>()(k.receiver);
    for (unsigned char b : k.method) h = h * 131 + b;
    return h;
}

void EventManager::Add(std::type_index type, const CallbackKey& key,
                       void (*call)(const CallbackKey&, const GameEvent&)) {
    if (!call) return;
    if (m_delegateLookup.count(key)) return;  // registered once; the first place in the order stays
    InternalCallback internal{key, call};
    m_delegateLookup.emplace(key, internal);
    m_delegates[type].push_back(internal);
}

void EventManager::Remove(std::type_index type, const CallbackKey& key) {
    if (!key.receiver) return;
    auto found = m_delegateLookup.find(key);
    if (found == m_delegateLookup.end()) return;
    if (auto list = m_delegates.find(type); list != m_delegates.end()) {
        auto& callbacks = list->second;
        auto it = std::find_if(callbacks.begin(), callbacks.end(), [&](const InternalCallback& c) { return c.key == key; });
        if (it != callbacks.end()) callbacks.erase(it);
        if (callbacks.empty()) m_delegates.erase(list);
    }
    m_delegateLookup.erase(found);
}

void EventManager::Raise(const GameEvent& e) {
    auto list = m_delegates.find(std::type_index(typeid(e)));
    if (list == m_delegates.end()) return;
    const size_t base = m_stack.size();
    // Pushed last to first, so the first subscriber is on top and is called first.
    m_stack.insert(m_stack.end(), list->second.rbegin(), list->second.rend());
    struct Unwind {
        std::vector<InternalCallback>& stack;
        size_t base;
        ~Unwind() {
            if (stack.size() > base) stack.resize(base);
        }
    } unwind{m_stack, base};
    while (m_stack.size() > base) {
        InternalCallback callback = m_stack.back();
        m_stack.pop_back();
        callback(e);
    }
}

}  // namespace QEventManager
