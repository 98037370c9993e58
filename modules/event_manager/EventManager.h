#pragma once
// The event bus: listeners subscribe by exact event type; a raise calls every listener of the
// raised event's exact type in subscription order. The listener set of a raise is fixed when it
// begins; a listener may raise another event, which is delivered completely before the outer
// raise goes on. One bus per runtime, created on first use; main thread only.
//
//   EventManager::Instance().AddListener(EventManager::Delegate<&Hud::OnGameEnded>(this));
//   EventManager::Instance().Raise(GameEnded(winner));

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "modules/event_manager/GameEvent.h"

namespace QEventManager {

// The class that declares a listener method, and the event type it takes.
template <class M>
struct ListenerMethod;
template <class C, class T>
struct ListenerMethod<void (C::*)(const T&)> {
    using Class = C;
    using Event = T;
};

class EventManager {
public:
    // Identity of a callback: its receiver object and its method (one call thunk per method).
    // Two callbacks built separately for the same receiver and method are the same callback.
    using Thunk = void (*)(void* receiver, const GameEvent& e);
    struct CallbackKey {
        void* receiver = nullptr;
        Thunk thunk = nullptr;
        bool operator==(const CallbackKey&) const = default;
    };

    // The typed callback subscribers hand in: a receiver and one of its methods taking T.
    template <class T>
    class EventDelegate {
    public:
        EventDelegate() = default;
        bool IsNull() const { return m_key.thunk == nullptr; }
        const CallbackKey& Key() const { return m_key; }

    private:
        friend class EventManager;
        explicit EventDelegate(CallbackKey key) : m_key(key) {}
        CallbackKey m_key;
    };

    // Builds a typed callback to `Method` of `receiver`; T is the method's event type.
    //   EventManager::Delegate<&Hud::OnGameEnded>(this)
    // The receiver is kept as a pointer to the class that declares `Method`, and the thunk
    // depends on `Method` alone, so a derived pointer and a base pointer to the same object
    // (at whatever offset the base lies) give the same callback.
    template <auto Method, class C>
    static auto Delegate(C* receiver) {
        using Owner = typename ListenerMethod<decltype(Method)>::Class;
        using T = typename ListenerMethod<decltype(Method)>::Event;
        static_assert(std::is_base_of_v<GameEvent, T>, "events derive from GameEvent");
        static_assert(std::is_base_of_v<Owner, C>, "the receiver has the method");
        if (!receiver) return EventDelegate<T>();
        Owner* owner = receiver;
        return EventDelegate<T>(CallbackKey{static_cast<void*>(owner), &Call<Method>});
    }

    // The bus of the current runtime.
    static EventManager& Instance();

    template <class T>
    void AddListener(const EventDelegate<T>& del) {
        Add(&typeid(T), del.m_key);
    }
    template <class T>
    void RemoveListener(const EventDelegate<T>& del) {
        Remove(&typeid(T), del.m_key);
    }

    // Delivers `e` to the listeners of its exact (dynamic) type. A listener's failure ends the
    // raise and reaches the raiser; the bus stays usable.
    void Raise(const GameEvent& e);

    size_t ListenerCount() const { return m_delegateLookup.size(); }
    bool HasListenersFor(const std::type_info& type) const { return m_delegates.count(&type) != 0; }

private:
    template <auto Method>
    static void Call(void* owner, const GameEvent& e) {
        using Owner = typename ListenerMethod<decltype(Method)>::Class;
        using T = typename ListenerMethod<decltype(Method)>::Event;
        (static_cast<Owner*>(owner)->*Method)(static_cast<const T&>(e));
    }

    // The internal callback: calls the typed callback with the event converted to its type.
    struct InternalCallback {
        CallbackKey key;
        void operator()(const GameEvent& e) const { key.thunk(key.receiver, e); }
    };
    struct KeyHash {
        size_t operator()(const CallbackKey& k) const;
    };

    using TypeKey = const std::type_info*;  // the event's exact class
    void Add(TypeKey type, const CallbackKey& key);
    void Remove(TypeKey type, const CallbackKey& key);

    std::unordered_map<TypeKey, std::vector<InternalCallback>> m_delegates;
    std::unordered_map<CallbackKey, InternalCallback, KeyHash> m_delegateLookup;
    std::vector<InternalCallback> m_stack;
};

}  // namespace QEventManager
