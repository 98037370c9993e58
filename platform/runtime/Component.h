#pragma once
// Components add data and behaviour to a game object. The runtime calls their hooks in the
// frame order of the engine; a component only overrides the hooks it needs.

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/runtime/Object.h"

namespace Engine {

class GameObject;
class Transform;
class Runtime;
class Routine;
class Collision2D;
class Collider2D;
class Collision;
class Collider;

// Hooks that cost a call every frame or step; the runtime lists only the components that use them.
enum HookBits : uint32_t {
    HOOK_UPDATE = 1u << 0,
    HOOK_LATE_UPDATE = 1u << 1,
    HOOK_FIXED_UPDATE = 1u << 2,
    HOOK_ALL_FRAME = HOOK_UPDATE | HOOK_LATE_UPDATE | HOOK_FIXED_UPDATE,
};

struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& GetGameObject() const { return *m_gameObject; }
    Transform& GetTransform() const;
    // Kept beside the object: hooks and the physics bridge ask for it many times a step.
    Runtime& GetRuntime() const { return *m_runtime; }
    std::string GetName() const override;

    bool IsEnabled() const { return m_enabled; }
    // Disabled components get no frame hooks; enabling calls OnEnable when the object is active.
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;

    // Timed routines run on this component and stop when its object is destroyed or deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // --- hooks, called by the runtime ---
    virtual void Awake() {}              // once, when first active (before anything else)
    virtual void OnEnable() {}           // becomes active and enabled
    virtual void OnDisable() {}          // stops being active and enabled
    virtual void Start() {}              // once, before its first Update
    virtual void Update() {}             // every frame
    virtual void LateUpdate() {}         // every frame, after all Updates and tweens
    virtual void FixedUpdate() {}        // every fixed physics step, before the physics step
    virtual void OnDestroy() {}          // when destroyed (only if it was awake)
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // Contacts, delivered after the physics step.
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
    virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void OnTriggerExit2D(Collider2D& /*other*/) {}
    // 3D contacts: part of the component surface, never raised (there is no 3D physics).
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}

    // Type name used in logs and assets; set when the component is created by its type.
    const char* TypeName() const { return m_typeName; }

private:
    friend class GameObject;
    friend class Runtime;

    GameObject* m_gameObject = nullptr;
    Runtime* m_runtime = nullptr;  // the object's
    const char* m_typeName = "Component";
    uint32_t m_hooks = HOOK_ALL_FRAME;
    bool m_enabled = true;
    bool m_awake = false;
    bool m_started = false;
    bool m_enabledCalled = false;  // OnEnable ran and no OnDisable since
    bool m_destroyPending = false;
    int32_t m_slot[3] = {-1, -1, -1};  // place in the runtime's per-frame lists
    bool m_startQueued = false;
};

// Base of the game's scripted components.
class Behaviour : public Component {};

namespace detail {
// Which frame hooks T overrides. An inaccessible hook counts as overridden, to be safe.
template <class T>
constexpr uint32_t HooksOf() {
    uint32_t hooks = 0;
    if constexpr (requires { &T::Update; }) {
        if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) hooks |= HOOK_UPDATE;
    } else {
        hooks |= HOOK_UPDATE;
    }
    if constexpr (requires { &T::LateUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
            hooks |= HOOK_LATE_UPDATE;
    } else {
        hooks |= HOOK_LATE_UPDATE;
    }
    if constexpr (requires { &T::FixedUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
            hooks |= HOOK_FIXED_UPDATE;
    } else {
        hooks |= HOOK_FIXED_UPDATE;
    }
    return hooks;
}
}  // namespace detail

}  // namespace Engine
