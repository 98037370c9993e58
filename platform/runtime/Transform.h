#pragma once
// Placement of a game object in its parent's space (position, rotation, scale), and the
// hierarchy of objects.
//
// World values are cached. Each transform keeps its world pose (position, rotation, lossy
// scale and the linear map from its own space into the world's) and recomputes it only when
// it or a parent has changed since: a change marks the transform and everything below it
// stale and bumps their pose versions. A reader that remembers a version knows the world pose
// is the same while the version is (the physics bridge finds bodies moved by code this way,
// without recomputing poses to compare them).
//
// Transforms whose whole parent chain turns only about z, which is every object of a 2D game,
// take a planar path: their linear map is a 2x2 matrix plus a z scale, rotations combine as
// two components, and no quaternion product or 3D vector rotation is needed. Anything turned
// about another axis takes the general 3D path; both give the same placement up to rounding.

#include <cstdint>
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
    void SetLocalPosition(Vec3 p);
    Quat GetLocalRotation() const { return m_localRotation; }
    void SetLocalRotation(Quat q);
    Vec3 GetLocalScale() const { return m_localScale; }
    void SetLocalScale(Vec3 s);
    Vec3 GetLocalEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees);

    Vec3 GetPosition() const { return World().position; }
    void SetPosition(Vec3 worldPosition);
    Quat GetRotation() const { return World().rotation; }
    void SetRotation(Quat worldRotation);
    Vec3 GetEulerAngles() const { return GetRotation().EulerAngles(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::Euler(degrees)); }
    // Both at once, as SetPosition then SetRotation would set them.
    void SetPositionAndRotation(Vec3 position, Quat rotation);
    Vec3 GetLossyScale() const { return World().lossyScale; }

    Vec3 Right() const { return TransformDirection(Vec3::Right()); }
    Vec3 Up() const { return TransformDirection(Vec3::Up()); }
    Vec3 Forward() const { return TransformDirection(Vec3::Forward()); }

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const;
    Vec3 InverseTransformDirection(Vec3 world) const;

    void Translate(Vec3 worldDelta) { SetPosition(GetPosition() + worldDelta); }
    // Rotates about the object's own axes by Euler degrees.
    void Rotate(Vec3 eulerDegrees) { SetLocalRotation(m_localRotation * Quat::Euler(eulerDegrees)); }

    // Changes whenever the world pose may have changed: a write to this transform, a move of a
    // parent, a re-parent. Never 0. Reading it brings the cached pose up to date, because a
    // transform that is stale already takes no further bump from a parent's next move.
    uint64_t PoseVersion() const {
        World();
        return m_poseVersion;
    }
    // Parents above this transform (0 for a root).
    int Depth() const { return m_depth; }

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

    // The cached world placement: world point = position + linear * local point.
    struct WorldPose {
        Vec3 position;
        Quat rotation;
        Vec3 lossyScale{1, 1, 1};
        float linear[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // row-major
        bool planar = true;       // the chain turns only about z: linear is [[a b 0] [c d 0] [0 0 e]]
        bool degenerate = false;  // a scale on the chain is (nearly) zero
        // The planar inverse, made when first needed: children placed by world positions ask
        // their parent for it again and again while the parent stays where it is.
        bool inverseReady = false;
        float inverse[2][2] = {{1, 0}, {0, 1}};
        float inverseZ = 1;
    };

    const WorldPose& World() const {
        if (m_stale) Refresh();
        return m_world;
    }
    void Refresh() const;
    // This transform and everything below it must recompute their world poses.
    void Invalidate();
    // The parent's inverse, then this transform's own: exact for any chain, also a degenerate one.
    Vec3 InverseTransformPointByChain(Vec3 world) const;
    // Local rotation that gives this world rotation under the current parent.
    Quat LocalRotationFor(Quat worldRotation) const;
    // Hangs a new object's transform under `parent`, keeping its local placement.
    void AttachNew(Transform& parent);
    void DetachChild(Transform* child);
    void RefreshDepth();

    GameObject& m_owner;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale{1, 1, 1};
    uint64_t m_poseVersion = 1;
    int m_depth = 0;
    mutable WorldPose m_world;
    mutable bool m_stale = true;  // when false, so is every parent's
};

}  // namespace Engine
