/*
 * Computes world poses lazily from local placement and converts points, directions and rotations
 * between the two spaces. Setters write local fields and call Invalidate, which marks the subtree
 * stale; the next World() call runs Refresh, which first brings the parent up to date. World-space
 * setters work backwards through the parent's pose to find the local values to store. Chains that
 * turn only about z use shorter formulas, with the general 3D ones as the fallback.
 */
#include "platform/runtime/Transform.h"

#include <algorithm>
#include <string>

#include "platform/runtime/GameObject.h"

namespace Engine {

namespace {

constexpr float MIN_SCALE = 1e-9f;

// A divisor no larger than MIN_SCALE gives 0 instead of infinity or a huge number, so a flattened
// axis maps back to 0: SafeDiv(6, 2) is 3, SafeDiv(6, 0) is 0.
float SafeDiv(float v, float s) { return std::fabs(s) > MIN_SCALE ? v / s : 0.0f; }

// The comparison is exact because the planar formulas drop x and y altogether; even a slight tilt
// has to take the general path.
bool TurnsAboutZOnly(const Quat& q) { return q.x == 0 && q.y == 0; }

// Quat::Normalized for a turn about z, with the same result in fewer steps.
Quat NormalizedAboutZ(float z, float w) {
    float len = std::sqrt(z * z + w * w);
    // A zero quaternion has no direction to normalize, and dividing by its length would give NaN.
    if (len < 1e-9f) return Quat::Identity();
    return {0, 0, z / len, w / len};
}

// The same, except that a turn which is a unit already (within float rounding, as the turns
// the physics bridge writes are) is kept as it is.
Quat UnitAboutZ(float z, float w) {
    float squared = z * z + w * w;
    if (std::fabs(squared - 1) < 1e-6f) return {0, 0, z, w};
    return NormalizedAboutZ(z, w);
}

// Rotation matrix of a unit quaternion, row-major.
void RotationMatrix(const Quat& q, float m[3][3]) {
    // The formulas hold only for unit length. A quarter turn about z (z = w = 0.7071) gives
    // m[0][0] = 0, m[0][1] = -1 and m[1][0] = 1, so the x axis lands on y.
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m[0][0] = 1 - 2 * (yy + zz);
    m[0][1] = 2 * (xy - wz);
    m[0][2] = 2 * (xz + wy);
    m[1][0] = 2 * (xy + wz);
    m[1][1] = 1 - 2 * (xx + zz);
    m[1][2] = 2 * (yz - wx);
    m[2][0] = 2 * (xz - wy);
    m[2][1] = 2 * (yz + wx);
    m[2][2] = 1 - 2 * (xx + yy);
}

}  // namespace

// ---------------------------------------------------------------- world pose cache

void Transform::Refresh() const {
    // World() climbs as far as the nearest ancestor that is up to date. Once this returns, the
    // parent is fresh too, which is the rule Invalidate's early return depends on.
    const WorldPose* parent = m_parent ? &m_parent->World() : nullptr;
    WorldPose& w = m_world;
    const Vec3& s = m_localScale;
    const Vec3& p = m_localPosition;
    const Quat& q = m_localRotation;
    // Written as "not all larger", so a NaN scale counts as degenerate as well.
    w.degenerate = !(std::fabs(s.x) > MIN_SCALE && std::fabs(s.y) > MIN_SCALE && std::fabs(s.z) > MIN_SCALE) ||
                   (parent && parent->degenerate);
    if (TurnsAboutZOnly(q) && (!parent || parent->planar)) {
        // cos and sin of the turn from the half-angle components of a unit quaternion.
        float c = 1 - 2 * q.z * q.z, sn = 2 * q.z * q.w;
        // The columns are the turned axes times their scales. A quarter turn (c = 0, sn = 1) with
        // scale (2, 3) gives l00 = 0, l01 = -3, l10 = 2, l11 = 0.
        float l00 = c * s.x, l01 = -sn * s.y, l10 = sn * s.x, l11 = c * s.y;
        w.planar = true;
        if (!parent) {
            w.position = p;
            w.rotation = {0, 0, q.z, q.w};
            w.lossyScale = s;
            w.linear[0][0] = l00;
            w.linear[0][1] = l01;
            w.linear[1][0] = l10;
            w.linear[1][1] = l11;
            w.linear[2][2] = s.z;
        } else {
            const float(&m)[3][3] = parent->linear;
            const Quat& r = parent->rotation;
            w.position = {parent->position.x + m[0][0] * p.x + m[0][1] * p.y,
                          parent->position.y + m[1][0] * p.x + m[1][1] * p.y, parent->position.z + m[2][2] * p.z};
            // Adds the two half angles by the sine and cosine sum rules. Two quarter turns (0.7071
            // in each component) give z = 1, w = 0, which is a half turn.
            w.rotation = {0, 0, r.w * q.z + r.z * q.w, r.w * q.w - r.z * q.z};
            w.lossyScale = Vec3::Scale(parent->lossyScale, s);
            // The matrices are multiplied out rather than rebuilt from rotation and lossyScale,
            // because a turned child under an uneven scale is sheared, and those two values cannot
            // express that.
            w.linear[0][0] = m[0][0] * l00 + m[0][1] * l10;
            w.linear[0][1] = m[0][0] * l01 + m[0][1] * l11;
            w.linear[1][0] = m[1][0] * l00 + m[1][1] * l10;
            w.linear[1][1] = m[1][0] * l01 + m[1][1] * l11;
            w.linear[2][2] = m[2][2] * s.z;
        }
        // m_world is reused between refreshes, so an earlier 3D pose may have left values in these
        // cells.
        w.linear[0][2] = 0;
        w.linear[1][2] = 0;
        w.linear[2][0] = 0;
        w.linear[2][1] = 0;
    } else {
        float local[3][3];
        RotationMatrix(q, local);
        // Scaling the columns applies the scale before the rotation, along the object's own axes.
        for (auto& row : local) {
            row[0] *= s.x;
            row[1] *= s.y;
            row[2] *= s.z;
        }
        w.planar = false;
        if (!parent) {
            w.position = p;
            w.rotation = q;
            w.lossyScale = s;
            std::copy(&local[0][0], &local[0][0] + 9, &w.linear[0][0]);
        } else {
            const float(&m)[3][3] = parent->linear;
            w.position = {parent->position.x + m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                          parent->position.y + m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                          parent->position.z + m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
            w.rotation = parent->rotation * q;
            w.lossyScale = Vec3::Scale(parent->lossyScale, s);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) w.linear[i][j] = m[i][0] * local[0][j] + m[i][1] * local[1][j] + m[i][2] * local[2][j];
        }
    }
    // The cached inverse belongs to the previous linear map; InverseTransformPoint rebuilds it
    // when next asked.
    w.inverseReady = false;
    m_stale = false;
}

void Transform::Invalidate() {
    // Bumped before the early return, so a write to a transform that is already stale still
    // changes its version. Children below a stale transform get no second bump, which is enough
    // because reading a version through PoseVersion makes that transform and its ancestors fresh
    // first.
    ++m_poseVersion;
    if (m_stale) return;  // everything below is stale already
    m_stale = true;
    for (Transform* child : m_children) child->Invalidate();
}

// ---------------------------------------------------------------- local placement

void Transform::SetLocalPosition(Vec3 p) {
    m_localPosition = p;
    Invalidate();
}

void Transform::SetLocalRotation(Quat q) {
    // Refresh builds its matrix on the assumption of a unit quaternion, so the length is corrected
    // here.
    m_localRotation = TurnsAboutZOnly(q) ? NormalizedAboutZ(q.z, q.w) : q.Normalized();
    Invalidate();
}

void Transform::SetLocalScale(Vec3 s) {
    m_localScale = s;
    Invalidate();
}

void Transform::SetLocalEulerAngles(Vec3 degrees) {
    m_localRotation = Quat::Euler(degrees);
    Invalidate();
}

// ---------------------------------------------------------------- world placement

void Transform::SetPosition(Vec3 worldPosition) {
    // With a parent at (10, 0, 0) scaled by 2, world (14, 0, 0) is stored as local (2, 0, 0).
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(worldPosition) : worldPosition;
    Invalidate();
}

Quat Transform::LocalRotationFor(Quat worldRotation) const {
    if (TurnsAboutZOnly(worldRotation)) {
        Quat q = UnitAboutZ(worldRotation.z, worldRotation.w);
        if (!m_parent) return q;
        const WorldPose& parent = m_parent->World();
        if (parent.planar) {
            // The product below subtracts the parent's angle. If both are quarter turns, z = 0.5 -
            // 0.5 = 0 and w = 0.5 + 0.5 = 1, so no local turn is left.
            const Quat& r = parent.rotation;
            if (r.z == 0 && r.w == 1) return q;  // an unturned parent, like a figure's container
            // The parent's inverse turn times q, both about z.
            return NormalizedAboutZ(r.w * q.z - r.z * q.w, r.w * q.w + r.z * q.z);
        }
        return (parent.rotation.Inverse() * q).Normalized();
    }
    Quat q = worldRotation.Normalized();
    return m_parent ? (m_parent->GetRotation().Inverse() * q).Normalized() : q;
}

void Transform::SetRotation(Quat worldRotation) {
    m_localRotation = LocalRotationFor(worldRotation);
    Invalidate();
}

void Transform::SetPositionAndRotation(Vec3 position, Quat rotation) {
    // Both local values depend on the parent's pose alone, which this write does not alter, so one
    // Invalidate after both is enough.
    m_localPosition = m_parent ? m_parent->InverseTransformPoint(position) : position;
    m_localRotation = LocalRotationFor(rotation);
    Invalidate();
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    const WorldPose& w = World();
    const float(&m)[3][3] = w.linear;
    if (w.planar)
        return {w.position.x + m[0][0] * local.x + m[0][1] * local.y, w.position.y + m[1][0] * local.x + m[1][1] * local.y,
                w.position.z + m[2][2] * local.z};
    return {w.position.x + m[0][0] * local.x + m[0][1] * local.y + m[0][2] * local.z,
            w.position.y + m[1][0] * local.x + m[1][1] * local.y + m[1][2] * local.z,
            w.position.z + m[2][0] * local.x + m[2][1] * local.y + m[2][2] * local.z};
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    // Called for its effect: it refreshes m_world, which is then taken by mutable reference.
    World();
    WorldPose& w = m_world;  // the inverse is cached in it
    // A degenerate map has no usable inverse; the chain walk handles it one level at a time, with
    // SafeDiv giving 0 on a collapsed axis.
    if (w.planar && !w.degenerate) {
        if (!w.inverseReady) {
            const float(&m)[3][3] = w.linear;
            float det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
            // Scales that each pass the MIN_SCALE test can still multiply down to nothing. Three
            // nested scales of 1e-8 give a determinant near 1e-48, which a float holds as 0.
            if (det == 0 || m[2][2] == 0) return InverseTransformPointByChain(world);
            float inv = 1 / det;
            w.inverse[0][0] = m[1][1] * inv;
            w.inverse[0][1] = -m[0][1] * inv;
            w.inverse[1][0] = -m[1][0] * inv;
            w.inverse[1][1] = m[0][0] * inv;
            w.inverseZ = 1 / m[2][2];
            w.inverseReady = true;
        }
        const float(&n)[2][2] = w.inverse;
        float dx = world.x - w.position.x, dy = world.y - w.position.y;
        return {n[0][0] * dx + n[0][1] * dy, n[1][0] * dx + n[1][1] * dy, (world.z - w.position.z) * w.inverseZ};
    }
    return InverseTransformPointByChain(world);
}

Vec3 Transform::InverseTransformPointByChain(Vec3 world) const {
    Vec3 inParent = m_parent ? m_parent->InverseTransformPoint(world) : world;
    // Refresh scales, turns, then moves a point, so the steps are undone in the opposite order:
    // subtract the position, turn back, divide by the scale.
    Vec3 unrotated = m_localRotation.Inverse() * (inParent - m_localPosition);
    return {SafeDiv(unrotated.x, m_localScale.x), SafeDiv(unrotated.y, m_localScale.y),
            SafeDiv(unrotated.z, m_localScale.z)};
}

Vec3 Transform::TransformDirection(Vec3 local) const {
    const WorldPose& w = World();
    // Only the rotation is applied, so position and scale have no effect and the vector keeps its
    // length.
    if (!w.planar) return w.rotation * local;
    float c = 1 - 2 * w.rotation.z * w.rotation.z, s = 2 * w.rotation.z * w.rotation.w;
    return {c * local.x - s * local.y, s * local.x + c * local.y, local.z};
}

Vec3 Transform::InverseTransformDirection(Vec3 world) const {
    const WorldPose& w = World();
    if (!w.planar) return w.rotation.Inverse() * world;
    float c = 1 - 2 * w.rotation.z * w.rotation.z, s = 2 * w.rotation.z * w.rotation.w;
    // The opposite turn: the same c and s as in TransformDirection, with the sign of s swapped.
    return {c * world.x + s * world.y, c * world.y - s * world.x, world.z};
}

// ---------------------------------------------------------------- hierarchy

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent || parent == this) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // Read before the links change; afterwards World() would already answer with the placement
    // under the new parent.
    Vec3 position = GetPosition();
    Quat rotation = GetRotation();
    Vec3 scale = GetLossyScale();
    if (m_parent) m_parent->DetachChild(this);
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    RefreshDepth();
    // Needed even when the local placement is kept, since the same local values under another
    // parent give another world pose.
    Invalidate();
    if (worldPositionStays) {
        SetPosition(position);
        SetRotation(rotation);
        Vec3 parentScale = parent ? parent->GetLossyScale() : Vec3::One();
        // A world scale of 6 under a parent scale of 2 becomes 3 locally. Under a parent scale of
        // 0 it becomes 0, and the old size is lost.
        m_localScale = {SafeDiv(scale.x, parentScale.x), SafeDiv(scale.y, parentScale.y), SafeDiv(scale.z, parentScale.z)};
        Invalidate();
    }
    // Comes last, so the owner sees the finished links and placement. The early returns above skip
    // it.
    m_owner.OnParentChanged();
}

// Expects a transform with no parent yet, as it removes itself from no earlier child list. Unlike
// SetParent, it does not call OnParentChanged.
void Transform::AttachNew(Transform& parent) {
    m_parent = &parent;
    parent.m_children.push_back(this);
    RefreshDepth();
    Invalidate();
}

void Transform::RefreshDepth() {
    // Set before the recursion, because each child derives its depth from this one.
    m_depth = m_parent ? m_parent->m_depth + 1 : 0;
    for (Transform* child : m_children) child->RefreshDepth();
}

void Transform::DetachChild(Transform* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    // Erasing in place keeps the order of the other siblings, which GetSiblingIndex reports. The
    // child's own m_parent is left for the caller to change.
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
    // The walk starts at this transform, so a transform counts as a child of itself.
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
        // Names may repeat, so a miss below one match moves on to the next: with two children "a"
        // of which only the second has a "b", "a/b" is still found.
        if (Transform* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

}  // namespace Engine
