#include "modules/event_manager/EventManager.h"

#include <algorithm>
#include <functional>

#include "platform/runtime/Runtime.h"

namespace QEventManager {

EventManager& EventManager::Instance() { return Engine::CurrentRuntime().Static<EventManager>(); }

size_t EventManager::KeyHash::operator()(const CallbackKey& k) const {
    return std::hash<const void*>()(k.receiver) * 31 + std::hash<const void*>()(reinterpret_cast<const void*>(k.thunk));
}

void EventManager::Add(TypeKey type, const CallbackKey& key) {
    if (!key.thunk) return;
    if (m_delegateLookup.count(key)) return;  // registered once; the first place in the order stays
    InternalCallback internal{key};
    m_delegateLookup.emplace(key, internal);
    m_delegates[type].push_back(internal);
}

void EventManager::Remove(TypeKey type, const CallbackKey& key) {
    if (!key.thunk) return;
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
    auto list = m_delegates.find(&typeid(e));
    if (list == m_delegates.end()) return;
    const size_t base = m_stack.size();
    // Pushed last to first, so the first subscriber is on top and is called first.
    m_stack.insert(m_stack.end(), list->second.rbegin(), list->second.rend());
    try {
        while (m_stack.size() > base) {
            InternalCallback callback = m_stack.back();
            m_stack.pop_back();
            callback(e);
        }
    } catch (...) {
        m_stack.resize(base);  // the rest of this raise is dropped; outer raises keep theirs
        throw;
    }
}

}  // namespace QEventManager
