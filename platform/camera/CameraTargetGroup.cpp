/*
 * Holds the weighted members and derives from them the average position and the box that a camera
 * frames. BoundingBox builds on AveragePosition, and both skip members that are gone or have no
 * positive weight, so they come back empty together.
 */
#include "platform/camera/CameraTargetGroup.h"

#include <algorithm>

#include "platform/camera/CameraFields.h"

namespace Engine {

void CameraTargetGroup::AddMember(Transform* transform, float weight, float radius) {
    if (!transform || FindMember(transform) >= 0) return;
    targets.push_back({TransformRef(transform), weight, radius});
}

void CameraTargetGroup::RemoveMember(Transform* transform) {
    int index = FindMember(transform);
    if (index >= 0) targets.erase(targets.begin() + index);
}

int CameraTargetGroup::FindMember(const Transform* transform) const {
    // Without this check a null argument would match an entry whose own reference resolves to
    // null.
    if (!transform) return -1;
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].target.Get() == transform) return int(i);
    return -1;
}

bool CameraTargetGroup::IsEmpty() const {
    return std::none_of(targets.begin(), targets.end(), [](const Target& t) { return t.target && t.weight > 0; });
}

std::optional<Vec3> CameraTargetGroup::AveragePosition() const {
    Vec3 sum;
    float weights = 0;
    for (const Target& t : targets) {
        if (!t.target || t.weight <= 0) continue;
        sum += t.target->GetPosition() * t.weight;
        weights += t.weight;
    }
    if (weights <= 0) return std::nullopt;
    return sum / weights;
}

std::optional<CameraTargetGroup::Bounds> CameraTargetGroup::BoundingBox() const {
    std::optional<Vec3> average = AveragePosition();
    if (!average) return std::nullopt;
    // Starts inside out so that the first member sets every edge; the average above exists only if
    // at least one member counts.
    Bounds box{{1e30f, 1e30f}, {-1e30f, -1e30f}};
    for (const Target& t : targets) {
        if (!t.target || t.weight <= 0) continue;
        // Weights above 1 still pull the average but do not enlarge the circle. With the average
        // at x = 4, a member at x = 12 with weight 0.5 and radius 2 counts as centre 8, radius 1,
        // covering 7 to 9.
        float w = std::min(t.weight, 1.0f);
        Vec2 centre = Vec2::Lerp(average->XY(), t.target->GetPosition().XY(), w);
        float r = std::max(t.radius, 0.0f) * w;
        box.min = {std::min(box.min.x, centre.x - r), std::min(box.min.y, centre.y - r)};
        box.max = {std::max(box.max.x, centre.x + r), std::max(box.max.y, centre.y + r)};
    }
    return box;
}

void CameraTargetGroup::VisitFields(FieldVisitor& v) { v.Field("targets", targets, {.maxCount = 256}); }

}  // namespace Engine
