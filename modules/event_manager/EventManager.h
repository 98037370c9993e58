#pragma once
// The event bus: listeners subscribe by exact event type; a raise calls every listener of the
// raised event's exact type in subscription order. The listener set of a raise is fixed when it
// begins; a listener may raise another event, which is delivered completely before the outer
// raise goes on. One bus per runtime, created on first use; main thread only.
//
//   EventManager::Instance().AddListener(EventManager::Delegate(this, &Hud::OnGameEnded));
//   EventManager::Instance().Raise(GameEnded(winner));

#include <cstdint>
#include <cstring>
#include <typeindex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "modules/event_manager/GameEvent.h"

namespace QEventManager {

class EventManager {
public:
    // Identity of a callback: its receiver object and its method. Two callbacks built
    // separately for the same receiver and method are the same callback.
    struct CallbackKey {
        const void* receiver = nullptr;
        unsigned char method[2 * sizeof(void*)] = {};
        bool operator==(const CallbackKey& o) const {
            return receiver == o.receiver && std::memcmp(method, o.method, sizeof(method)) == 0;
        }
    };

    // The typed callback subscribers hand in: a receiver and one of its methods taking T.
    template <class T>
    class EventDelegate {
    public:
        EventDelegate() = default;
        template <class C>
        EventDelegate(C* receiver, void (C::*method)(const T&)) {
            static_assert(sizeof(method) <= sizeof(m_key.method), "member function pointer too large");
            if (!receiver || !method) return;
            m_key.receiver = receiver;
            std::memcpy(m_key.method, &method, sizeof(method));
            m_call = [](const CallbackKey& key, const GameEvent& e) {
                void (C::*m)(const T&);
                std::memcpy(&m, key.method, sizeof(m));
                (static_cast<C*>(const_cast<void*>(key.receiver))->*m)(static_cast<const T&>(e));
            };
        }
        bool IsNull() const { return m_call == nullptr; }
        const CallbackKey& Key() const { return m_key; }

    private:
        friend class EventManager;
        CallbackKey m_key;
        void (*m_call)(const CallbackKey&, const GameEvent&) = nullptr;
    };

    // Builds a typed callback; T is deduced from the method's parameter.
    template <class C, class T>
    static EventDelegate<T> Delegate(C* receiver, void (C::*method)(const T&)) {
        static_assert(std::is_base_of_v<GameEvent, T>, "events derive from GameEvent");
        return EventDelegate<T>(receiver, method);
    }

    // The bus of the current runtime.
    static EventManager& Instance();

    template <class T>
    void AddListener(const EventDelegate<T>& del) {
        Add(std::type_index(typeid(T)), del.m_key, del.m_call);
    }
    template <class T>
    void RemoveListener(const EventDelegate<T>& del) {
        Remove(std::type_index(typeid(T)), del.m_key);
    }

    // Delivers `e` to the listeners of its exact (dynamic) type. A listener's failure ends the
    // raise and reaches the raiser; the bus stays usable.
    void Raise(const GameEvent& e);

    size_t ListenerCount() const { return m_delegateLookup.size(); }
    bool HasListenersFor(std::type_index type) const { return m_delegates.count(type) != 0; }

private:
    // The internal callback: calls the typed callback with the event converted to its type.
    struct InternalCallback {
        CallbackKey key;
        void (*call)(const CallbackKey&, const GameEvent&) = nullptr;
        void operator()(const GameEvent& e) const { call(key, e); }
    };
    struct KeyHash {
        size_t operator()(const CallbackKey& k) const;
    };

    void Add(std::type_index type, const CallbackKey& key, void (*call)(const CallbackKey&, const GameEvent&));
    void Remove(std::type_index type, const CallbackKey& key);

    std::unordered_map<std::type_index, std::vector<InternalCallback>> m_delegates;
    std::unordered_map<CallbackKey, InternalCallback, KeyHash> m_delegateLookup;
    std::vector<InternalCallback> m_stack;
};

}  // namespace QEventManager
