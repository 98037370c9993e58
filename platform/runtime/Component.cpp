#include "platform/runtime/Component.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

Transform& Component::GetTransform() const { return m_gameObject->GetTransform(); }
std::string Component::GetName() const { return m_gameObject ? m_gameObject->Name() : std::string(); }

bool Component::IsActiveAndEnabled() const {
    return m_enabled && m_gameObject && m_gameObject->IsActiveInHierarchy() && !m_gameObject->m_hooksDeferred;
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    // Only the flag changes while the object is missing, inactive or has its hooks deferred;
    // IsActiveAndEnabled tests the same conditions.
    if (!m_gameObject || !m_gameObject->IsActiveInHierarchy() || m_gameObject->m_hooksDeferred) return;
    if (enabled) GetRuntime().EnableComponent(*this);
    else GetRuntime().DisableComponent(*this);
}

// The component is passed along as owner, which is what StopAllRoutines selects by.
RoutineHandle Component::StartRoutine(Routine routine) { return GetRuntime().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineHandle handle) { GetRuntime().StopRoutine(handle); }
void Component::StopAllRoutines() { GetRuntime().StopRoutines(*this); }

}  // namespace Engine
