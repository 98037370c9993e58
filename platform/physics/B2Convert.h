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

}  // namespace Engine
