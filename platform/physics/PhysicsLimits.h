#pragma once
// The ranges the physics components' fields accept from files: world units within which the
// physics engine keeps its precision, and the non-negative amounts it expects.

#include "platform/assets/FieldVisitor.h"

namespace Engine {

inline constexpr Limits PHYSICS_LENGTH{.min = 0, .max = 1e5};         // sizes, radii, distances
inline constexpr Limits PHYSICS_COORDINATE{.min = -1e6, .max = 1e6};  // offsets, anchors, outline points
inline constexpr Limits PHYSICS_AMOUNT{.min = 0, .max = 1e6};         // mass, density, drag

}  // namespace Engine
