#pragma once
// A manager that receives the room service's callbacks and claims its Instance unconditionally:
// a second object replaces the first as Instance (the first keeps running). Permanent ones
// survive scene loads; they stay where they are in the hierarchy, so they belong at the root.
// It receives the callbacks while enabled (RoomCallbacksBehaviour); derived classes that
// override OnEnable or OnDisable call the base.

#include "platform/net/RoomCallbacks.h"
#include "platform/runtime/Runtime.h"

template <class T>
class NetCallbacksSingleton : public Engine::RoomCallbacksBehaviour {
public:
    static T* Instance() { return Slot().Get(); }

    virtual bool isPermanent() const { return true; }

    void Awake() override {
        Slot().Reset(static_cast<T*>(this));
        if (isPermanent()) GetRuntime().DontDestroyOnLoad(GetGameObject());
    }

private:
    struct InstanceSlot {
        Engine::Ref<T> value;
    };
    static Engine::Ref<T>& Slot() { return Engine::CurrentRuntime().Static<InstanceSlot>().value; }
};
