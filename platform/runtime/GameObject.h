/*
 * Defines the scene object that owns its components and embeds its transform, along with the
 * templates that search for components. Searches on one object go through the component list in
 * attachment order and match by dynamic_cast, so asking for a base class or interface also finds
 * derived components. Searches across objects follow the transform tree, upwards by parent or
 * downwards depth first, and skip inactive objects unless told otherwise. The pointers they return
 * are borrowed from the owning object.
 */
#pragma once
// A named object of a scene: a layer, an active flag, a transform and a list of components.

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Transform.h"

namespace Engine {

class Runtime;

class GameObject final : public Object {
public:
    GameObject(Runtime& runtime, std::string name, int sceneHandle);
    ~GameObject() override;

    std::string GetName() const override { return m_name; }
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    int GetLayer() const { return m_layer; }
    // Keeps the low five bits, so the layer is within 0 to 31: 32 wraps to 0 and -1 becomes 31.
    void SetLayer(int layer) { m_layer = layer & 31; }

    Transform& GetTransform() { return m_transform; }
    const Transform& GetTransform() const { return m_transform; }
    Runtime& GetRuntime() const { return m_runtime; }
    uint64_t Id() const { return m_id; }
    int SceneHandle() const { return m_scene; }

    bool IsActiveSelf() const { return m_activeSelf; }
    bool IsActiveInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);
    bool IsDestroyPending() const { return m_destroyPending; }

    // The component lives on the heap, so the returned reference survives growth of the component
    // list. On an active object whose hooks are not deferred, awake has been requested before this
    // returns, so values set through the reference afterwards come too late for it.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        AttachComponent(std::move(component), detail::HooksOf<T>(), nullptr);
        return ref;
    }
    // Adds a component built elsewhere (by the asset registry); hooks tells its frame hooks.
    Component& AttachComponent(std::unique_ptr<Component> component, uint32_t hooks, const char* typeName);

    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This is the live list, and attaching a component can reallocate it, so do not keep iterators
    // across code that may add one.
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

private:
    friend class Transform;
    friend class Runtime;
    friend class Component;

    // After a re-parent: joins the parent's scene and follows its activation.
    void OnParentChanged();
    // Takes the parent's effective state, not its own flag; a root is passed true.
    void RefreshActivation(bool parentActive);
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const;

    // Held by reference, so the runtime must outlive the object.
    Runtime& m_runtime;
    Transform m_transform;
    std::string m_name;
    std::vector<std::unique_ptr<Component>> m_components;
    uint64_t m_id;
    int m_scene;
    int m_layer = 0;
    // What was asked for on this object alone; it stays true while an inactive parent keeps the
    // object inactive.
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;  // becomes true when the runtime activates it
    bool m_destroyPending = false;
    bool m_hooksDeferred = false;      // created inside a creation batch, not yet activated
};

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

// Starts with this object itself. An inactive object is passed over but the climb goes on, so an
// active ancestor further up can still be found.
template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = &m_transform; t; t = t->GetParent()) {
        const GameObject& go = t->GetGameObject();
        if (!includeInactive && !go.IsActiveInHierarchy()) continue;
        if (T* found = go.GetComponent<T>()) return found;
    }
    return nullptr;
}

// Appends to one shared vector, parents before their children. An inactive object ends its whole
// branch, because nothing below it can be effectively active.
template <class T>
void GameObject::CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !m_activeInHierarchy) return;
    for (auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : m_transform.Children()) child->GetGameObject().CollectInChildren(out, includeInactive);
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
}

// Returns the first match depth first, so a match deep under the first child wins over one
// directly on the second child.
template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (includeInactive || m_activeInHierarchy)
        if (T* own = GetComponent<T>()) return own;
    for (Transform* child : m_transform.Children())
        if (T* found = child->GetGameObject().GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
}

// A reference to an object's transform that reads as none once the object is destroyed.
class TransformRef {
public:
    TransformRef() = default;
    // Holds the game object, not the transform, because the transform is a member of it and shares
    // its lifetime.
    TransformRef(Transform* t) : m_object(t ? &t->GetGameObject() : nullptr) {}  // NOLINT: implicit on purpose
    Transform* Get() const { return m_object ? &m_object->GetTransform() : nullptr; }
    Transform* operator->() const { return Get(); }
    // Needs a live object: test the reference first, since Get() returns null for an empty one.
    Transform& operator*() const { return *Get(); }
    explicit operator bool() const { return bool(m_object); }
    // Two references that both read as none compare equal, whatever they once pointed to.
    bool operator==(const TransformRef& o) const { return Get() == o.Get(); }
    const Ref<GameObject>& Object() const { return m_object; }

private:
    Ref<GameObject> m_object;
};

// Component lookups forward to the component's object.
template <class T> T* Component::GetComponent() const { return m_gameObject->GetComponent<T>(); }
// These lookups go through the owning object, so they need a component that is already attached;
// its constructor runs before that.
template <class T> T* Component::GetComponentInParent(bool includeInactive) const {
    return m_gameObject->GetComponentInParent<T>(includeInactive);
}
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return m_gameObject->GetComponentInChildren<T>(includeInactive);
}

}  // namespace Engine
