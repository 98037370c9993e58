#pragma once
// The 2D physics of one runtime: one Box2D world for the runtime's lifetime, stepped at the
// fixed step (runtime.Static<PhysicsWorld2D>()).
//
// Why one world per runtime rather than one per scene: only one scene is loaded at a time, and
// objects kept across scene loads must keep their bodies, joints and velocities; the bodies of
// a scene's objects go with those objects when the scene is unloaded, so the world is empty of
// them afterwards (BodyCount() tells).
//
// Each fixed step (after the components' FixedUpdate):
//   1 joints enabled or changed since the last step are made; colliders that lost their body
//     are put on the next one above them
//   2 transforms moved by code move their bodies (teleports); layer changes refilter contacts;
//     MovePosition / MoveRotation set up their one-step velocities
//   3 b2World::Step (8 velocity and 3 position iterations by default)
//   4 transforms follow their bodies, parents before children
//   5 contact begin / end records are delivered: OnCollisionEnter2D / OnCollisionExit2D, or
//     OnTriggerEnter2D / OnTriggerExit2D, to every component (enabled or not) of the
//     collider's object and, when different, of its rigid body's object; first the side of
//     Box2D's fixture A, then B. Callbacks may change anything, including the world; what
//     they cause (an exit when a collider is disabled, ...) is delivered after the next step.
//
// Box2D's callbacks (filter, contact listener, destruction listener) only read and record;
// the world is never changed inside them. Which colliders meet: the project's layer
// collision matrix (read from the runtime's Assets when the world is made and again when a
// scene loads, until code changes the matrix) and the ignore-pairs, both applied by one
// b2ContactFilter; Box2D's own 16-bit filters are unused.
// Contacts are counted per pair of colliders, so a collider of several fixtures gets one
// enter and one exit per other collider.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/physics/Physics2D.h"
#include "platform/runtime/Object.h"
#include "platform/runtime/Runtime.h"

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;
class b2Contact;
struct b2JointDef;
struct b2AABB;

namespace Engine {

class Collider2D;
class Joint2D;
class Rigidbody2D;
class ContactPairTable;

// Looks at the Box2D world right before and right after each b2World::Step (benchmarks and
// tools that compare against Box2D alone). It only reads; it must not change the world.
class PhysicsStepObserver {
public:
    virtual ~PhysicsStepObserver() = default;
    virtual void BeforeStep(const b2World& world) = 0;
    virtual void AfterStep(const b2World& world) = 0;
};

class PhysicsWorld2D final : public RuntimeSystem {
public:
    static constexpr float DEFAULT_GRAVITY_Y = -9.81f;

    explicit PhysicsWorld2D(Runtime& runtime);
    ~PhysicsWorld2D() override;
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    Runtime& GetRuntime() const { return m_runtime; }

    // --- settings ---
    Vec2 GetGravity() const;
    void SetGravity(Vec2 gravity);
    int GetVelocityIterations() const { return m_velocityIterations; }
    int GetPositionIterations() const { return m_positionIterations; }
    void SetIterations(int velocityIterations, int positionIterations);
    bool GetQueriesHitTriggers() const { return m_queriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_queriesHitTriggers = hit; }
    bool GetQueriesStartInColliders() const { return m_queriesStartInColliders; }
    void SetQueriesStartInColliders(bool hit) { m_queriesStartInColliders = hit; }

    // --- which colliders meet ---
    void SetLayerCollisionMatrix(const std::array<uint32_t, 32>& matrix);
    const std::array<uint32_t, 32>& GetLayerCollisionMatrix() const { return m_layerMatrix; }
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    void IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore);
    bool GetIgnoreCollision(const Collider2D& a, const Collider2D& b) const;
    // Whether two colliders may touch at all now (enabled, layers, ignore-pairs, not one body).
    bool ShouldCollide(const Collider2D& a, const Collider2D& b) const;

    // --- queries (see Physics2D for their meaning) ---
    RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, LayerMask mask);
    int RaycastAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask, std::vector<RaycastHit2D>& hits);
    RaycastHit2D GetRayIntersection(const Ray& ray, float distance, LayerMask mask);
    Collider2D* OverlapPoint(Vec2 point, LayerMask mask);
    int OverlapPointAll(Vec2 point, LayerMask mask, std::vector<Collider2D*>& results);
    Collider2D* OverlapCircle(Vec2 center, float radius, LayerMask mask);
    int OverlapCircleAll(Vec2 center, float radius, LayerMask mask, std::vector<Collider2D*>& results);
    static ClosestColliderResult ClosestCollider(Vec2 point, std::span<Collider2D* const> candidates);

    // --- stepping ---
    // One physics step of dt seconds (steps 1 to 5 above). The runtime calls it at every fixed step.
    void Simulate(float dt);
    // Steps 1 and 2 now: pending joints and re-attachments, transforms moved by code.
    void SyncTransforms();

    // --- introspection (tests, tools, benchmarks) ---
    b2World& World() { return *m_world; }
    b2Body* GroundBody() const { return m_ground; }
    int BodyCount() const;      // Box2D bodies, including the ground body and anchors
    int JointCount() const;
    int ContactCount() const;   // Box2D contacts (touching or not)
    int TouchingPairCount() const;
    size_t RigidbodyCount() const { return m_bodies.size(); }
    size_t ColliderCount() const { return m_colliders.size(); }
    // Milliseconds of the last b2World::Step, as Box2D measured it.
    float LastStepMilliseconds() const { return m_lastStepMs; }
    // Records waiting for delivery after the next step.
    size_t PendingContactRecords() const { return m_recording.size(); }
    // One observer at a time, not owned; null stops observing.
    void SetStepObserver(PhysicsStepObserver* observer) { m_stepObserver = observer; }

    // --- RuntimeSystem ---
    void OnFixedStep(float fixedDelta) override;
    void OnSceneLoaded(int sceneHandle, const std::string& name) override;

private:
    friend class Rigidbody2D;
    friend class Collider2D;
    friend class Joint2D;
    friend class SpringJoint2D;
    friend class HingeJoint2D;
    struct Callbacks;

    struct ContactRecord {
        Ref<Collider2D> a;
        Ref<Collider2D> b;
        Ref<Rigidbody2D> bodyA;  // the colliders' rigid bodies when the contact happened
        Ref<Rigidbody2D> bodyB;
        bool begin = true;
        bool trigger = false;
        int pointCount = 0;
        Vec2 points[2];
        float separations[2] = {0, 0};
        Vec2 normal;            // from a toward b
        Vec2 relativeVelocity;  // of b relative to a
    };

    // Registration by the components.
    b2Body* CreateBody(Rigidbody2D& owner);
    b2Body* CreateStaticBody(Vec2 position, float angle);
    void DestroyBody(b2Body* body);
    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    void AddCollider(Collider2D& collider);
    void RemoveCollider(Collider2D& collider);
    void ForgetCollider(Collider2D& collider);
    uint32_t NextColliderId() { return m_nextColliderId++; }
    void AddJoint(Joint2D& joint);
    void RemoveJoint(Joint2D& joint);
    void QueueJoint(Joint2D& joint);
    void QueueCollider(Collider2D& collider);
    b2Joint* CreateJoint(const b2JointDef& def, Joint2D& owner);
    void DestroyJoint(b2Joint* joint);
    // After a rigid body appears or goes: its subtree's colliders move to the right body.
    void ReattachColliders(GameObject& root);

    void FlushPending();
    void PullTransforms();
    void PushTransforms();
    void Dispatch();
    void Deliver(const ContactRecord& record, bool sideA);
    void RecordContact(b2Contact* contact, bool begin);
    void Refilter(Collider2D& collider);
    void RefilterAll();
    bool InWorldBounds(Vec2 origin, Vec2 direction, float& distance);
    bool ColliderBounds(Collider2D& collider, b2AABB& out);
    bool QueryHits(const Collider2D& collider, LayerMask mask) const;

    Runtime& m_runtime;
    std::unique_ptr<Callbacks> m_callbacks;
    std::unique_ptr<b2World> m_world;
    std::unique_ptr<ContactPairTable> m_pairs;
    b2Body* m_ground = nullptr;
    int m_velocityIterations = 8;
    int m_positionIterations = 3;
    bool m_queriesHitTriggers = true;
    bool m_queriesStartInColliders = true;
    bool m_stepping = false;
    float m_lastStepMs = 0;
    PhysicsStepObserver* m_stepObserver = nullptr;

    std::array<uint32_t, 32> m_layerMatrix{};
    bool m_matrixChangedByCode = false;
    std::vector<uint64_t> m_ignorePairs;  // sorted collider-id pairs
    // The same pairs hashed: the contact filter asks about them for every new pair of fixtures.
    std::unique_ptr<ContactPairTable> m_ignoreLookup;

    std::vector<Rigidbody2D*> m_bodies;
    std::vector<Collider2D*> m_colliders;
    std::vector<float> m_boundsKeyScratch;  // ColliderBounds' key, reused
    std::vector<Joint2D*> m_joints;
    std::vector<Ref<Joint2D>> m_pendingJoints;
    std::vector<Ref<Collider2D>> m_pendingColliders;
    uint32_t m_nextColliderId = 1;

    std::vector<ContactRecord> m_recording;   // filled by the listener
    std::vector<ContactRecord> m_delivering;  // being delivered
};

}  // namespace Engine
