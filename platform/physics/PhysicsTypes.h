#pragma once
// Registers the physics components and the PhysicsMaterial2D settings type under the names
// scenes, templates and settings files use: Rigidbody2D, BoxCollider2D, CircleCollider2D,
// CapsuleCollider2D, PolygonCollider2D, EdgeCollider2D, HingeJoint2D, SpringJoint2D.

#include "platform/assets/ComponentRegistry.h"

namespace Engine {

void RegisterPhysicsTypes(ComponentRegistry& registry);

}  // namespace Engine
