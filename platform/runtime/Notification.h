#pragma once
// A list of callbacks with add and remove, like a multicast delegate: a callback is a receiver
// and one of its methods, so a callback built again for the same receiver and method removes
// the one added before. Invoking calls the list as it was when the call began.
//
//   OnDetached.Add<&LimbController::OnLimbDetached>(this);
//   OnDetached.Remove<&LimbController::OnLimbDetached>(this);
//   OnDetached.Invoke(limb);

#include <algorithm>
#include <vector>

namespace Engine {

template <class... Args>
class Notification {
public:
    template <auto Method, class C>
    void Add(C* receiver) {
        if (receiver) m_handlers.push_back({receiver, &Thunk<Method, C>});
    }
    // Removes the last matching callback, if any.
    template <auto Method, class C>
    void Remove(C* receiver) {
        Handler h{receiver, &Thunk<Method, C>};
        auto it = std::find(m_handlers.rbegin(), m_handlers.rend(), h);
        if (it != m_handlers.rend()) m_handlers.erase(std::next(it).base());
    }
    void Clear() { m_handlers.clear(); }
    bool Empty() const { return m_handlers.empty(); }
    size_t Count() const { return m_handlers.size(); }

    void Invoke(Args... args) const {
        if (m_handlers.empty()) return;
        if (m_handlers.size() == 1) {
            Handler only = m_handlers.front();
            only.call(only.receiver, args...);
            return;
        }
        std::vector<Handler> snapshot = m_handlers;
        for (const Handler& h : snapshot) h.call(h.receiver, args...);
    }

private:
    struct Handler {
        void* receiver;
        void (*call)(void*, Args...);
        bool operator==(const Handler&) const = default;
    };
    template <auto Method, class C>
    static void Thunk(void* receiver, Args... args) {
        (static_cast<C*>(receiver)->*Method)(args...);
    }

    std::vector<Handler> m_handlers;
};

}  // namespace Engine
