#pragma once
// Conversions between the engine's value types and Box2D's (internal to platform/physics).

#include <cmath>

#include <box2d/box2d.h>

#include "platform/runtime/Math.h"

namespace Engine {

inline b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }

// The turn about z of a world rotation, in radians; 2D physics ignores any tilt about x or y.
inline float AngleAboutZ(const Quat& q) {
    Vec3 right = q * Vec3::Right();
    return std::atan2(right.y, right.x);
}

inline Quat RotationAboutZ(float radians) {
    float h = radians * 0.5f;
    return {0, 0, std::sin(h), std::cos(h)};
}

// The same turn from a Box2D rotation (the cosine and sine Box2D already holds), without
// another sine and cosine: half-angle formulas, taking the larger half-angle component from the
// square root for precision. The result has w >= 0, the same rotation as RotationAboutZ of the
// angle (which may be its negative, for a body turned past half a turn).
inline Quat RotationAboutZ(const b2Rot& r) {
    if (r.c >= 0) {
        float w = std::sqrt(0.5f * (1 + r.c));
        return {0, 0, 0.5f * r.s / w, w};
    }
    float z = std::copysign(std::sqrt(0.5f * (1 - r.c)), r.s);
    return {0, 0, z, 0.5f * r.s / z};
}

}  // namespace Engine
