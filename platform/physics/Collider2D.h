#pragma once
// Base of the 2D colliders. A collider owns the Box2D fixtures of its shape, placed on the
// body of the nearest Rigidbody2D on its object or above it; with no rigid body above, it
// owns a static body of its own that follows its object's transform.
//
// Its shape is described in its object's local space (offset, sizes and points are scaled by
// the object's world scale) and fixed on the body at build time: moving or scaling a child
// collider relative to its rigid body, or changing the shape, takes a Refresh() (the
// setters here do it). Disabling the component removes the fixtures; enabling builds them.
//
// Which other colliders it meets is decided by the layers of the two objects (the project's
// collision matrix) and by Physics2D::IgnoreCollision. A trigger collider reports overlaps
// (OnTriggerEnter2D / OnTriggerExit2D) and does not push anything.

#include <span>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/physics/PhysicsWorldMember.h"
#include "platform/runtime/Math.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace Engine {

class PhysicsMaterial2D;
class PhysicsWorld2D;
class Rigidbody2D;

struct Bounds2D {
    Vec2 min, max;
    Vec2 Center() const { return (min + max) * 0.5f; }
    Vec2 Size() const { return max - min; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class Collider2D : public Behaviour, public PhysicsWorldMember {
public:
    Collider2D() = default;
    ~Collider2D() override;

    // --- settings (serialised as offset, isTrigger, density, sharedMaterial) ---
    Vec2 GetOffset() const { return m_offset; }
    void SetOffset(Vec2 offset);
    bool IsTrigger() const { return m_isTrigger; }
    void SetIsTrigger(bool trigger);
    // kg per square unit; decides the body's mass only when the body uses auto mass.
    float GetDensity() const { return m_density; }
    void SetDensity(float density);
    // Own surface; when null the rigid body's material applies, then the defaults.
    PhysicsMaterial2D* GetSharedMaterial() const { return m_sharedMaterial; }
    void SetSharedMaterial(PhysicsMaterial2D* material);
    float GetFriction() const;    // effective values
    float GetBounciness() const;

    // --- state and queries ---
    Rigidbody2D* GetAttachedRigidbody() const { return m_attachedRigidbody; }
    // The point of the collider nearest to `position` (world); `position` itself when inside.
    // Without fixtures (disabled) it returns `position`.
    Vec2 ClosestPoint(Vec2 position) const;
    bool OverlapPoint(Vec2 point) const;
    bool IsTouching(const Collider2D& other) const;
    bool IsTouchingLayers(uint32_t layerMask = 0xFFFFFFFFu) const;
    Bounds2D GetBounds() const;
    bool HasFixtures() const { return !m_fixtures.empty(); }
    const std::vector<b2Fixture*>& Fixtures() const { return m_fixtures; }
    // Rebuilds the fixtures from the current placement and settings.
    void Refresh();
    // Stable within the runtime; ignore-pairs are kept by it.
    uint32_t Id() const { return m_id; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnWorldDestroyed() override;

protected:
    // Receives the shape in the collider object's local space; the base places it on the body.
    class ShapeSink {
    public:
        virtual ~ShapeSink() = default;
        // A convex polygon of 3 to 8 points (any winding); degenerate ones are dropped with a log line.
        virtual void ConvexPolygon(std::span<const Vec2> points) = 0;
        virtual void Circle(Vec2 center, float radius) = 0;
        // An open line through the points, solid from both sides and smooth along its joints
        // (points closer than Box2D's slop to the previous one are skipped).
        virtual void Line(std::span<const Vec2> points, float radius) = 0;
    };
    virtual void BuildShapes(ShapeSink& sink) const = 0;
    // Area of the shape in local units, used to spread auto mass over overlapping parts.
    virtual float ShapeArea() const = 0;

    void VisitBaseFields(FieldVisitor& v);

private:
    friend class PhysicsWorld2D;
    friend class Rigidbody2D;
    class FixtureBuilder;

    void Build();
    void DestroyFixtures();
    void OnFixtureLost(b2Fixture* fixture);
    void ApplyMaterial();
    Rigidbody2D* FindRigidbody() const;
    void PullTransform();

    Vec2 m_offset;
    bool m_isTrigger = false;
    float m_density = 1.0f;
    PhysicsMaterial2D* m_sharedMaterial = nullptr;

    PhysicsWorld2D* m_world = nullptr;
    uint32_t m_id = 0;
    int m_worldIndex = -1;             // place in the world's collider list
    std::vector<b2Fixture*> m_fixtures;
    b2Body* m_body = nullptr;          // the body the fixtures are on
    b2Body* m_ownBody = nullptr;       // our static body when no rigid body is above
    Rigidbody2D* m_attachedRigidbody = nullptr;
    int m_layer = 0;                   // layer the fixtures were filtered with
    int m_ignoreCount = 0;             // ignore-pairs naming this collider
    bool m_dying = false;
    bool m_built = false;              // Build ran and no DestroyFixtures since
    bool m_hasArea = false;            // some fixture can contain a point (not only segments)
    // The union of the fixtures' child boxes while the collider sits on a static body that has
    // not moved (a line of hundreds of segments is one box for the world's ray bounds); keyed
    // by the body's pose and the fixtures' first and last child boxes.
    struct StaticBounds {
        bool valid = false;
        float pose[4] = {};
        std::vector<float> ends;  // per fixture: first and last child box, 8 floats
        float box[4] = {};        // lower x, y, upper x, y
    };
    StaticBounds m_staticBounds;
    // Pose of the own static body last exchanged with the transform, and the transform's pose
    // version then.
    Vec2 m_syncedPosition;
    Quat m_syncedRotation;
    uint64_t m_syncedVersion = 0;
};

}  // namespace Engine
