#include "platform/runtime/GameObject.h"

#include "platform/runtime/Runtime.h"

namespace Engine {

GameObject::GameObject(Runtime& runtime, std::string name, int sceneHandle)
    : m_runtime(runtime), m_transform(*this), m_name(std::move(name)), m_id(0), m_scene(sceneHandle) {}

GameObject::~GameObject() {
    // Components go first, while the object they belong to is still whole.
    while (!m_components.empty()) m_components.pop_back();
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> component, uint32_t hooks, const char* typeName) {
    Component& c = *component;
    c.m_gameObject = this;
    c.m_runtime = &m_runtime;
    c.m_hooks = hooks;
    if (typeName) c.m_typeName = typeName;
    m_components.push_back(std::move(component));
    m_runtime.ComponentsChanged();
    if (m_activeInHierarchy && !m_hooksDeferred) {
        m_runtime.AwakeComponent(c);
        if (c.m_enabled && m_activeInHierarchy && !c.m_destroyPending) m_runtime.EnableComponent(c);
    }
    return c;
}

void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    Transform* parent = m_transform.GetParent();
    // A root has no parent to hold it back, so it counts as having an active one.
    RefreshActivation(parent ? parent->GetGameObject().m_activeInHierarchy : true);
}

void GameObject::RefreshActivation(bool parentActive) {
    bool now = parentActive && m_activeSelf;
    if (now == m_activeInHierarchy) return;
    // Stored before the hooks run, so that they see the new state and a nested SetActive compares
    // against it.
    m_activeInHierarchy = now;
    if (!m_hooksDeferred) {
        if (now) m_runtime.ActivateComponents(*this);
        else m_runtime.DeactivateComponents(*this);
    }
    // A hook may have changed our own state again; children follow what it is now.
    for (size_t i = 0; i < m_transform.Children().size(); ++i)
        m_transform.Children()[i]->GetGameObject().RefreshActivation(m_activeInHierarchy);
}

void GameObject::OnParentChanged() {
    Transform* parent = m_transform.GetParent();
    RefreshActivation(parent ? parent->GetGameObject().m_activeInHierarchy : true);
    // An object detached to the root keeps the scene it was in.
    if (parent) {
        int scene = parent->GetGameObject().m_scene;
        std::vector<GameObject*> stack{this};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->m_scene = scene;
            for (Transform* c : g->m_transform.Children()) stack.push_back(&c->GetGameObject());
        }
    }
}

}  // namespace Engine
