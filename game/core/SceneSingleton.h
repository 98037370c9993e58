#pragma once
// How managers claim their static Instance. Each closed class has its own slot in the current
// runtime. A slot is never cleared: after its object is destroyed it still names that object
// (reading as none) until another object claims it.

#include "platform/runtime/Runtime.h"

namespace Patterns {

template <class T>
class SceneSingleton : public Engine::Behaviour {
public:
    static T* Instance() { return Slot().Get(); }

    // A second live instance destroys its whole object; derived hooks call this first.
    void Awake() override {
        Engine::Ref<T>& slot = Slot();
        if (slot && slot.Get() != static_cast<T*>(this)) {
            GetRuntime().Destroy(GetGameObject());
            return;
        }
        slot.Reset(static_cast<T*>(this));
    }

private:
    struct InstanceSlot {
        Engine::Ref<T> value;
    };
    static Engine::Ref<T>& Slot() { return Engine::CurrentRuntime().Static<InstanceSlot>().value; }
};

// A scene singleton that leaves its parent and survives scene loads.
template <class T>
class PersistentSceneSingleton : public SceneSingleton<T> {
public:
    void Awake() override {
        SceneSingleton<T>::Awake();
        Engine::GameObject& object = this->GetGameObject();
        object.GetTransform().SetParent(nullptr);
        this->GetRuntime().DontDestroyOnLoad(object);
    }
};

}  // namespace Patterns
