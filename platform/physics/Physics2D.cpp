/*
 * Gives static access to the physics world of a runtime, keeping no state of its own. The world is
 * looked up on each call, so a change of current runtime takes effect at once. Queries and
 * settings pass straight through, except that Linecast first turns two points into a ray or, when
 * they coincide, into a point test.
 */
#include "platform/physics/Physics2D.h"

#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/runtime/GameObject.h"

namespace Engine {

namespace {
PhysicsWorld2D& Current() { return CurrentRuntime().Static<PhysicsWorld2D>(); }
// Takes the runtime from the collider, so the call works while another runtime is current.
PhysicsWorld2D& Of(const Collider2D& c) { return c.GetRuntime().Static<PhysicsWorld2D>(); }
}  // namespace

Transform* RaycastHit2D::GetTransform() const { return collider ? &collider->GetTransform() : nullptr; }
Transform* Collision2D::GetTransform() const { return m_gameObject ? &m_gameObject->GetTransform() : nullptr; }

Vec2 Physics2D::GetGravity() { return Current().GetGravity(); }
void Physics2D::SetGravity(Vec2 gravity) { Current().SetGravity(gravity); }
bool Physics2D::GetQueriesHitTriggers() { return Current().GetQueriesHitTriggers(); }
void Physics2D::SetQueriesHitTriggers(bool hit) { Current().SetQueriesHitTriggers(hit); }
bool Physics2D::GetQueriesStartInColliders() { return Current().GetQueriesStartInColliders(); }
void Physics2D::SetQueriesStartInColliders(bool hit) { Current().SetQueriesStartInColliders(hit); }

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask) {
    return Current().Raycast(origin, direction, distance, mask);
}

int Physics2D::RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask, std::vector<RaycastHit2D>& hits) {
    return Current().RaycastAll(origin, direction, distance, mask, hits);
}

RaycastHit2D Physics2D::Linecast(Vec2 start, Vec2 end, LayerMask mask) {
    Vec2 d = end - start;
    float length = d.Length();
    // Equal end points give no direction, and Raycast returns nothing for a zero direction, so
    // this becomes a point test. Such a hit has zero distance, fraction and normal. The point is
    // filled in even on a miss, so callers must test the hit itself.
    if (length <= 0) {
        RaycastHit2D hit;
        hit.collider = Current().OverlapPoint(start, mask);
        if (hit.collider) hit.rigidbody = hit.collider->GetAttachedRigidbody();
        hit.point = start;
        return hit;
    }
    // Raycast normalises `d`, and passing the length as distance makes the fraction run from start
    // to end: from (0, 0) to (3, 4) the length is 5, and a hit 2.5 along has fraction 0.5.
    return Current().Raycast(start, d, length, mask);
}

RaycastHit2D Physics2D::GetRayIntersection(const Ray& ray, float distance, LayerMask mask) {
    return Current().GetRayIntersection(ray, distance, mask);
}

Collider2D* Physics2D::OverlapPoint(Vec2 point, LayerMask mask) { return Current().OverlapPoint(point, mask); }

// Results are added after what the list already holds, and the count covers just the new ones.
int Physics2D::OverlapPointAll(Vec2 point, LayerMask mask, std::vector<Collider2D*>& results) {
    return Current().OverlapPointAll(point, mask, results);
}

Collider2D* Physics2D::OverlapCircle(Vec2 center, float radius, LayerMask mask) {
    return Current().OverlapCircle(center, radius, mask);
}

int Physics2D::OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& results) {
    return Current().OverlapCircleAll(center, radius, mask, results);
}

Vec2 Physics2D::ClosestPoint(Vec2 position, const Collider2D& collider) { return collider.ClosestPoint(position); }

ClosestColliderResult Physics2D::ClosestCollider(Vec2 point, std::span<Collider2D* const> candidates) {
    // Needs no world, so it works without a current runtime.
    return PhysicsWorld2D::ClosestCollider(point, candidates);
}

// The world is chosen from `a` alone, so both colliders must belong to the same runtime.
void Physics2D::IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore) { Of(a).IgnoreCollision(a, b, ignore); }
bool Physics2D::GetIgnoreCollision(const Collider2D& a, const Collider2D& b) { return Of(a).GetIgnoreCollision(a, b); }
void Physics2D::IgnoreLayerCollision(int layerA, int layerB, bool ignore) { Current().IgnoreLayerCollision(layerA, layerB, ignore); }
bool Physics2D::GetIgnoreLayerCollision(int layerA, int layerB) { return Current().GetIgnoreLayerCollision(layerA, layerB); }
void Physics2D::SyncTransforms() { Current().SyncTransforms(); }

}  // namespace Engine
