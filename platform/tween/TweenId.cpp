/*
 * Makes ids from objects and raw pointers and compares them. A null pointer leaves the id unset,
 * and two unset ids compare equal.
 */
#include "platform/tween/TweenId.h"

#include "platform/runtime/GameObject.h"

namespace Engine {

TweenId::TweenId(const Object* object) {
    if (!object) return;
    m_kind = Kind::Pointer;
    m_pointer = object;
    m_life = object->LifeCell();
}

TweenId::TweenId(const Transform* transform) {
    if (!transform) return;
    m_kind = Kind::Pointer;
    m_pointer = transform;
    m_life = transform->GetGameObject().LifeCell();
}

TweenId TweenId::Pointer(const void* pointer) {
    TweenId id;
    if (!pointer) return id;
    id.m_kind = Kind::Pointer;
    id.m_pointer = pointer;
    return id;
}

bool TweenId::operator==(const TweenId& other) const {
    if (m_kind != other.m_kind) return false;
    switch (m_kind) {
        case Kind::None: return true;
        case Kind::Number: return m_number == other.m_number;
        case Kind::Text: return m_text == other.m_text;
        // The address alone does not decide: once either object's life cell reads null the ids
        // differ, even when an id is compared with itself.
        case Kind::Pointer: return m_pointer == other.m_pointer && IsAlive() && other.IsAlive();
    }
    return false;
}

}  // namespace Engine
