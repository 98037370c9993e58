#pragma once
// A weighted group of objects for a camera to keep in view. Each member counts as a circle of
// its radius around its position; a weight below 1 pulls the member toward the group's
// average, so members can fade in and out of the framing; weight 0 leaves it out.
// Destroyed members are skipped.

#include <optional>
#include <vector>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Math.h"

namespace Engine {

class FieldVisitor;

class CameraTargetGroup : public Component {
public:
    struct Target {
        TransformRef target;
        float weight = 1;
        float radius = 1;  // world units
    };
    struct Bounds {
        Vec2 min, max;
        Vec2 Center() const { return (min + max) * 0.5f; }
        Vec2 Size() const { return max - min; }
    };

    std::vector<Target> targets;

    // Adds the transform unless it is a member already.
    void AddMember(Transform* transform, float weight, float radius);
    void RemoveMember(Transform* transform);
    // Index in `targets`, or -1.
    int FindMember(const Transform* transform) const;
    // No live member with a weight above 0.
    bool IsEmpty() const;

    // Weighted average of the live members' positions; none when empty.
    std::optional<Vec3> AveragePosition() const;
    // The box around every member's circle in the XY plane; none when empty.
    std::optional<Bounds> BoundingBox() const;

    void VisitFields(FieldVisitor& v);
};

}  // namespace Engine
