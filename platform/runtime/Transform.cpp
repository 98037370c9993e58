#include "platform/runtime/Transform.h"

#include <algorithm>
#include <string>

#include "platform/runtime/GameObject.h"

namespace Engine {

Vec3 Transform::GetPosition() const {
    return m_parent ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
}

void Transform::SetPosition(Vec3 worldPosition) {
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(worldPosition) : worldPosition;
}

Quat Transform::GetRotation() const {
    return m_parent ? m_parent->GetRotation() * m_localRotation : m_localRotation;
}

void Transform::SetRotation(Quat worldRotation) {
    Quat q = worldRotation.Normalized();
    m_localRotation = m_parent ? (m_parent->GetRotation().Inverse() * q).Normalized() : q;
}

void Transform::SetPositionAndRotation(Vec3 position, Quat rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

Vec3 Transform::GetLossyScale() const {
    return m_parent ? Vec3::Scale(m_parent->GetLossyScale(), m_localScale) : m_localScale;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Vec3 p = m_localRotation * Vec3::Scale(m_localScale, local) + m_localPosition;
    return m_parent ? m_parent->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Vec3 inParent = m_parent ? m_parent->InverseTransformPoint(world) : world;
    Vec3 unrotated = m_localRotation.Inverse() * (inParent - m_localPosition);
    auto safeDiv = [](float v, float s) { return std::fabs(s) > 1e-9f ? v / s : 0.0f; };
    return {safeDiv(unrotated.x, m_localScale.x), safeDiv(unrotated.y, m_localScale.y),
            safeDiv(unrotated.z, m_localScale.z)};
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent || parent == this) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    Vec3 position = GetPosition();
    Quat rotation = GetRotation();
    Vec3 scale = GetLossyScale();
    if (m_parent) m_parent->DetachChild(this);
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    if (worldPositionStays) {
        SetPosition(position);
        SetRotation(rotation);
        Vec3 parentScale = parent ? parent->GetLossyScale() : Vec3::One();
        auto safeDiv = [](float v, float s) { return std::fabs(s) > 1e-9f ? v / s : 0.0f; };
        m_localScale = {safeDiv(scale.x, parentScale.x), safeDiv(scale.y, parentScale.y),
                        safeDiv(scale.z, parentScale.z)};
    }
    m_owner.OnParentChanged();
}

void Transform::DetachChild(Transform* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
}

Transform* Transform::GetRoot() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return t;
}

int Transform::GetSiblingIndex() const {
    if (!m_parent) return 0;
    auto& siblings = m_parent->m_children;
    return int(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->m_parent)
        if (t == &ancestor) return true;
    return false;
}

Transform* Transform::Find(const std::string& path) const {
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    for (Transform* child : m_children) {
        if (child->m_owner.GetName() != head) continue;
        if (slash == std::string::npos) return child;
        if (Transform* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

}  // namespace Engine
