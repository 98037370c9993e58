#pragma once
// Placement of a game object in its parent's space (position, rotation, scale), and the
// hierarchy of objects. World values are derived from the parent chain on demand.

#include <string>
#include <vector>

#include "platform/runtime/Math.h"

namespace Engine {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : m_owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& GetGameObject() const { return m_owner; }

    Vec3 GetLocalPosition() const { return m_localPosition; }
    void SetLocalPosition(Vec3 p) { m_localPosition = p; }
    Quat GetLocalRotation() const { return m_localRotation; }
    void SetLocalRotation(Quat q) { m_localRotation = q.Normalized(); }
    Vec3 GetLocalScale() const { return m_localScale; }
    void SetLocalScale(Vec3 s) { m_localScale = s; }
    Vec3 GetLocalEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees) { m_localRotation = Quat::Euler(degrees); }

    Vec3 GetPosition() const;
    void SetPosition(Vec3 worldPosition);
    Quat GetRotation() const;
    void SetRotation(Quat worldRotation);
    Vec3 GetEulerAngles() const { return GetRotation().EulerAngles(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }
    void SetPositionAndRotation(Vec3 position, Quat rotation);
    Vec3 GetLossyScale() const;

    Vec3 Right() const { return GetRotation() * Vec3::Right(); }
    Vec3 Up() const { return GetRotation() * Vec3::Up(); }
    Vec3 Forward() const { return GetRotation() * Vec3::Forward(); }

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return GetRotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return GetRotation().Inverse() * world; }

    void Translate(Vec3 worldDelta) { SetPosition(GetPosition() + worldDelta); }
    // Rotates about the object's own axes by Euler degrees.
    void Rotate(Vec3 eulerDegrees) { SetLocalRotation(m_localRotation * Quat::Euler(eulerDegrees)); }

    Transform* GetParent() const { return m_parent; }
    // Re-parents; with worldPositionStays the world placement is kept, else the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* GetRoot();
    int GetChildCount() const { return int(m_children.size()); }
    Transform* GetChild(int index) const { return m_children.at(size_t(index)); }
    const std::vector<Transform*>& Children() const { return m_children; }
    int GetSiblingIndex() const;
    bool IsChildOf(const Transform& ancestor) const;
    // Child with this name; a path "a/b" walks down child names.
    Transform* Find(const std::string& path) const;

private:
    friend class GameObject;
    friend class Runtime;
    void DetachChild(Transform* child);

    GameObject& m_owner;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale{1, 1, 1};
};

}  // namespace Engine
