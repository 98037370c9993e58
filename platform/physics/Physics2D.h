#pragma once
// The 2D physics queries and settings of the current runtime, named like the engine's static
// Physics2D. Each call forwards to CurrentRuntime().Static<PhysicsWorld2D>() (or of the
// collider's runtime where a collider is given); use PhysicsWorld2D directly to name a runtime.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Math.h"

namespace Engine {

class Collider2D;
class Rigidbody2D;
class Transform;

// One hit of a ray test. Pointers are valid until the end of the frame (objects are destroyed
// there); false when nothing was hit.
struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;  // the collider's attached rigid body, or null
    Vec2 point;                        // world position of the hit
    Vec2 normal;                       // surface normal at the hit (against the ray)
    float distance = 0;                // from the ray's origin, world units
    float fraction = 0;                // distance / the ray's length (0 when the length is infinite)

    explicit operator bool() const { return collider != nullptr; }
    Transform* GetTransform() const;
};

// The collider of `candidates` whose closest point lies nearest to a point (ties: the earlier).
struct ClosestColliderResult {
    Collider2D* collider = nullptr;
    Vec2 point;               // that collider's closest point
    float sqrDistance = 0;
    explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
public:
    static constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;
    static constexpr uint32_t IGNORE_RAYCAST_LAYER = 1u << 2;
    static constexpr uint32_t DEFAULT_RAYCAST_LAYERS = ~IGNORE_RAYCAST_LAYER;
    static constexpr float INFINITE_DISTANCE = std::numeric_limits<float>::infinity();

    static Vec2 GetGravity();
    static void SetGravity(Vec2 gravity);
    // Whether ray and overlap tests report trigger colliders (default true).
    static bool GetQueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    // Whether a ray starting inside a collider hits it at its origin (default true).
    static bool GetQueriesStartInColliders();
    static void SetQueriesStartInColliders(bool hit);

    // The first collider on `mask` along the ray; `direction` need not be unit length.
    static RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = INFINITE_DISTANCE,
                                LayerMask mask = {DEFAULT_RAYCAST_LAYERS});
    // Every collider on `mask` along the ray, nearest first; appended to `hits`, returns the count.
    static int RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask, std::vector<RaycastHit2D>& hits);
    static RaycastHit2D Linecast(Vec2 start, Vec2 end, LayerMask mask = {DEFAULT_RAYCAST_LAYERS});
    // A 3D ray (e.g. from the camera through a screen point) against 2D colliders, each taken
    // to lie in the plane z = its object's world z; the nearest along the ray wins. The hit
    // normal is zero for such hits.
    static RaycastHit2D GetRayIntersection(const Ray& ray, float distance = INFINITE_DISTANCE,
                                           LayerMask mask = {DEFAULT_RAYCAST_LAYERS});

    static Collider2D* OverlapPoint(Vec2 point, LayerMask mask = {ALL_LAYERS});
    static int OverlapPointAll(Vec2 point, LayerMask mask, std::vector<Collider2D*>& results);
    static Collider2D* OverlapCircle(Vec2 center, float radius, LayerMask mask = {ALL_LAYERS});
    static int OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& results);

    static Vec2 ClosestPoint(Vec2 position, const Collider2D& collider);
    static ClosestColliderResult ClosestCollider(Vec2 point, std::span<Collider2D* const> candidates);

    // Contacts between two colliders on/off, whatever their layers. Kept while either is
    // disabled; forgotten when either is destroyed.
    static void IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider2D& a, const Collider2D& b);
    // The project's layer collision matrix, changed for this runtime.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);

    // Moves bodies to transforms moved by code now instead of before the next step.
    static void SyncTransforms();
};

}  // namespace Engine
