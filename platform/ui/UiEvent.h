#pragma once
// A UI notification (a button's click, a slider's value change): calls bound in the file
// (persistent calls, run first) and listeners added in code. A listener added as a receiver
// and one of its methods is removed by naming the same pair again; one added as a plain
// callable is removed by the handle AddListener returned.
//
//   button.OnClick().AddListener(this, &MainMenu::BackToMenu);
//   ...
//   button.OnClick().RemoveListener(this, &MainMenu::BackToMenu);
//
// In JSON the field holds the persistent calls:
//   "onClick": [{"target": {"ref": "Menu"}, "method": "GoPvpMode"}]

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Object.h"

namespace Engine {

// A call bound in a scene or template: a named operation of a component on the target object,
// with an optional fixed argument.
struct UiCall {
    Ref<GameObject> target;
    std::string method;
    std::string argument;
};

// A component whose operations can be bound to UI notifications by name.
class UiCallTarget {
public:
    virtual ~UiCallTarget() = default;
    // Runs the named operation; false when this component has none of that name.
    virtual bool InvokeUiCall(const std::string& method, const std::string& argument) = 0;
};

// Runs a persistent call: "SetActive" with "true" or "false" activates the target itself;
// any other name goes to the first component of the target that takes it. A call that finds
// no receiver is logged, with `context` (the button) named.
void InvokeUiCall(const UiCall& call, const Object* context);

template <class... Args>
class UiEvent {
public:
    using Callback = std::function<void(Args...)>;

    explicit UiEvent(const Object* context = nullptr) : m_context(context) {}
    UiEvent(const UiEvent&) = delete;
    UiEvent& operator=(const UiEvent&) = delete;

    // Returns a handle for RemoveListener(int).
    int AddListener(Callback callback) {
        Entry entry;
        entry.id = m_nextId++;
        entry.call = std::move(callback);
        m_listeners.push_back(std::move(entry));
        return m_listeners.back().id;
    }

    template <class T>
    void AddListener(T* receiver, void (T::*method)(Args...)) {
        Entry entry;
        entry.id = m_nextId++;
        entry.call = [receiver, method](Args... args) { (receiver->*method)(args...); };
        entry.receiver = receiver;
        entry.method = MethodKey(method);
        m_listeners.push_back(std::move(entry));
    }

    void RemoveListener(int handle) {
        std::erase_if(m_listeners, [handle](const Entry& e) { return e.id == handle; });
    }

    // Removes every listener added with this receiver and method.
    template <class T>
    void RemoveListener(T* receiver, void (T::*method)(Args...)) {
        auto key = MethodKey(method);
        std::erase_if(m_listeners, [&](const Entry& e) { return e.receiver == receiver && e.method == key; });
    }

    // Removes the listeners added in code; calls bound in the file stay.
    void RemoveAllListeners() { m_listeners.clear(); }

    size_t ListenerCount() const { return m_listeners.size(); }
    std::vector<UiCall>& PersistentCalls() { return m_persistent; }
    const std::vector<UiCall>& PersistentCalls() const { return m_persistent; }

    // Persistent calls first, then listeners in the order added. A listener removed by an
    // earlier one during this call is skipped; one that throws is logged and the rest still run.
    void Invoke(Args... args) {
        for (const UiCall& call : m_persistent) InvokeUiCall(call, m_context);
        std::vector<int> ids;
        ids.reserve(m_listeners.size());
        for (const Entry& e : m_listeners) ids.push_back(e.id);
        for (int id : ids) {
            Callback call;
            for (const Entry& e : m_listeners)
                if (e.id == id) call = e.call;
            if (!call) continue;
            try {
                call(args...);
            } catch (const std::exception& error) {
                Debug::LogException(error, m_context);
            }
        }
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    struct Entry {
        int id = 0;
        Callback call;
        const void* receiver = nullptr;
        Key method{};
    };

    template <class M>
    static Key MethodKey(M method) {
        static_assert(sizeof(M) <= sizeof(Key), "member pointer larger than expected");
        Key key{};
        std::memcpy(key.data(), &method, sizeof(M));
        return key;
    }

    const Object* m_context;
    std::vector<UiCall> m_persistent;
    std::vector<Entry> m_listeners;
    int m_nextId = 1;
};

template <>
struct FieldCodec<UiCall> {
    static bool Read(const Json& j, UiCall& v, AssetContext& context, std::string& error);
    static Json Write(const UiCall& v, AssetContext& context);
};

template <class... Args>
struct FieldCodec<UiEvent<Args...>> {
    static bool Read(const Json& j, UiEvent<Args...>& v, AssetContext& context, std::string& error) {
        return FieldCodec<std::vector<UiCall>>::Read(j, v.PersistentCalls(), context, error);
    }
    static Json Write(const UiEvent<Args...>& v, AssetContext& context) {
        return FieldCodec<std::vector<UiCall>>::Write(v.PersistentCalls(), context);
    }
};

}  // namespace Engine
