#pragma once
// A list of callbacks with add and remove, like a multicast delegate: a callback is a receiver
// and one of its methods, so a callback built again for the same receiver and method removes
// the one added before. Invoking calls the list as it was when the call began.
//
//   OnDetached.Add<&LimbController::OnLimbDetached>(this);
//   OnDetached.Remove<&LimbController::OnLimbDetached>(this);
//   OnDetached.Invoke(limb);

#include <algorithm>
#include <type_traits>
#include <vector>

namespace Engine {

namespace detail {
// The class that declares a method.
template <class M>
struct MethodClass;
template <class R, class C, class... A>
struct MethodClass<R (C::*)(A...)> {
    using Type = C;
};
template <class R, class C, class... A>
struct MethodClass<R (C::*)(A...) const> {
    using Type = C;
};
}  // namespace detail

template <class... Args>
class Notification {
public:
    template <auto Method, class C>
    void Add(C* receiver) {
        if (receiver) m_handlers.push_back(Bind<Method>(receiver));
    }
    // Removes the last matching callback, if any.
    template <auto Method, class C>
    void Remove(C* receiver) {
        Handler h = Bind<Method>(receiver);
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
    // The receiver is kept as a pointer to the class that declares `Method`, so a derived and a
    // base pointer to one object (at whatever offset the base lies) make the same callback.
    template <auto Method, class C>
    static Handler Bind(C* receiver) {
        using Owner = typename detail::MethodClass<decltype(Method)>::Type;
        static_assert(std::is_base_of_v<Owner, C>, "the receiver has the method");
        Owner* owner = receiver;
        return Handler{static_cast<void*>(owner), &Thunk<Method>};
    }
    template <auto Method>
    static void Thunk(void* receiver, Args... args) {
        using Owner = typename detail::MethodClass<decltype(Method)>::Type;
        (static_cast<Owner*>(receiver)->*Method)(args...);
    }

    std::vector<Handler> m_handlers;
};

}  // namespace Engine
