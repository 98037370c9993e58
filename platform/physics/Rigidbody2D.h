#pragma once
// A 2D rigid body: owns one Box2D body that carries the fixtures of the colliders on its object
// and on descendants that have no rigid body of their own. Units are Box2D's (metres = world
// units, kilograms, seconds); angles at this interface are in degrees, like the engine's.
//
// Placement: the body's origin is the object's world position, its angle the object's turn
// about z. After every physics step the object's transform follows the body; a transform moved
// by code before a step moves the body there (a teleport that keeps the velocity). Setting
// the position or rotation here moves body and transform together at once.
//
// The body exists from the first enabling (or from the first collider or joint that needs it)
// until the component is destroyed. Disabling the component, deactivating the object or
// clearing `simulated` takes the body out of the simulation without losing its state.

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/physics/PhysicsWorldMember.h"
#include "platform/runtime/Math.h"

class b2Body;

namespace Engine {

class Collider2D;
class PhysicsMaterial2D;
class PhysicsWorld2D;

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
// Force: a continuous force (N) integrated over the step. Impulse: an instant change of
// momentum (N*s), so velocity changes by impulse / mass at once.
enum class ForceMode2D { Force = 0, Impulse = 1 };
// Continuous: swept collision against other moving bodies too (Box2D "bullet").
enum class CollisionDetectionMode2D { Discrete = 0, Continuous = 1 };

// Read as names ("Dynamic", "Continuous") or their numbers.
template <>
struct FieldCodec<RigidbodyType2D> {
    static bool Read(const Json& j, RigidbodyType2D& v, AssetContext& context, std::string& error);
    static Json Write(RigidbodyType2D v, AssetContext& context);
};
template <>
struct FieldCodec<CollisionDetectionMode2D> {
    static bool Read(const Json& j, CollisionDetectionMode2D& v, AssetContext& context, std::string& error);
    static Json Write(CollisionDetectionMode2D v, AssetContext& context);
};

class Rigidbody2D final : public Component, public PhysicsWorldMember {
public:
    Rigidbody2D() = default;
    ~Rigidbody2D() override;

    // --- settings (serialised as bodyType, simulated, useAutoMass, mass, linearDrag,
    //     angularDrag, gravityScale, freezeRotation, collisionDetectionMode, sharedMaterial) ---
    RigidbodyType2D GetBodyType() const { return m_bodyType; }
    void SetBodyType(RigidbodyType2D type);
    bool IsSimulated() const { return m_simulated; }
    void SetSimulated(bool simulated);
    // Mass in kg. With useAutoMass the colliders' densities decide it and SetMass is ignored.
    float GetMass() const;
    void SetMass(float mass);
    bool GetUseAutoMass() const { return m_useAutoMass; }
    void SetUseAutoMass(bool autoMass);
    float GetGravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale);
    // Linear drag is Box2D's linear damping: velocity shrinks by about drag * dt per step.
    float GetLinearDrag() const { return m_linearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_angularDrag; }
    void SetAngularDrag(float drag);
    bool GetFreezeRotation() const { return m_freezeRotation; }
    void SetFreezeRotation(bool freeze);
    CollisionDetectionMode2D GetCollisionDetectionMode() const { return m_collisionDetection; }
    void SetCollisionDetectionMode(CollisionDetectionMode2D mode);
    // Surface of the attached colliders that have no material of their own (null: defaults).
    PhysicsMaterial2D* GetSharedMaterial() const { return m_sharedMaterial; }
    void SetSharedMaterial(PhysicsMaterial2D* material);

    // --- state ---
    Vec2 GetPosition() const;
    void SetPosition(Vec2 position);
    float GetRotation() const;  // degrees, not wrapped (a body that turned twice reads 720)
    void SetRotation(float degrees);
    // Both at once: one transform write and one move of the Box2D body.
    void SetPositionAndRotation(Vec2 position, float degrees);
    Vec2 GetVelocity() const;
    void SetVelocity(Vec2 velocity);
    float GetAngularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    float GetInertia() const;          // kg*m^2 about the centre of mass
    Vec2 GetCenterOfMass() const;      // body-local
    Vec2 GetWorldCenterOfMass() const;

    // --- forces (applied in the next step; a sleeping body wakes up) ---
    void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddRelativeForce(Vec2 localForce, ForceMode2D mode = ForceMode2D::Force);
    void AddForceAtPosition(Vec2 force, Vec2 worldPosition, ForceMode2D mode = ForceMode2D::Force);
    // Torque in N*m (impulse mode: N*m*s), counter-clockwise positive.
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    // Moves the body to the target during the next step, with the velocity that takes it there,
    // so it pushes what lies in the way; the velocity it had is restored after that step.
    void MovePosition(Vec2 position);
    void MoveRotation(float degrees);

    bool IsAwake() const;
    bool IsSleeping() const { return !IsAwake(); }
    void WakeUp();
    void Sleep();
    // Whether any attached collider touches `other` now (non-trigger contacts and trigger overlaps).
    bool IsTouching(const Collider2D& other) const;
    // Appends the colliders whose fixtures are on this body; returns how many were appended.
    int GetAttachedColliders(std::vector<Collider2D*>& out) const;
    bool OverlapPoint(Vec2 worldPoint) const;

    Vec2 GetPoint(Vec2 worldPoint) const;          // world -> body-local
    Vec2 GetRelativePoint(Vec2 localPoint) const;  // body-local -> world
    Vec2 GetVector(Vec2 worldVector) const;
    Vec2 GetRelativeVector(Vec2 localVector) const;
    Vec2 GetPointVelocity(Vec2 worldPoint) const;

    void VisitFields(FieldVisitor& v);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // The Box2D body, or null before it exists. For engine code and tools.
    b2Body* Body() const { return m_body; }

    void OnWorldDestroyed() override;

private:
    friend class PhysicsWorld2D;
    friend class Collider2D;
    friend class Joint2D;

    b2Body* EnsureBody();
    void DestroyBody();
    bool WantsEnabledBody() const;
    void RefreshEnabled();
    void ApplyMass();
    void ApplyMaterialToColliders();
    // Transform sync (called by the world around each step).
    static constexpr float NOT_PUSHED = std::numeric_limits<float>::quiet_NaN();
    void PullTransform();
    void PushTransform();
    // After the transform was read: its pose, which the body now has too.
    void RecordSyncedPose(Vec3 position, Quat rotation);
    // After the body and the transform were both moved: wakes the body, records the pose.
    void WakeAndRecordPose();
    void BeginMove(float dt);
    void EndMove();

    // Serialised settings.
    RigidbodyType2D m_bodyType = RigidbodyType2D::Dynamic;
    bool m_simulated = true;
    bool m_useAutoMass = false;
    float m_mass = 1.0f;
    float m_linearDrag = 0.0f;
    float m_angularDrag = 0.05f;
    float m_gravityScale = 1.0f;
    bool m_freezeRotation = false;
    CollisionDetectionMode2D m_collisionDetection = CollisionDetectionMode2D::Discrete;
    PhysicsMaterial2D* m_sharedMaterial = nullptr;

    // Values set before the body exists.
    Vec2 m_pendingVelocity;
    float m_pendingAngularVelocity = 0;

    PhysicsWorld2D* m_world = nullptr;
    b2Body* m_body = nullptr;
    int m_worldIndex = -1;   // place in the world's body list
    int m_depth = 0;         // hierarchy depth, for parent-first transform writes
    bool m_dying = false;    // being destroyed: colliders and joints look past it
    bool m_hooksActive = false;  // between OnEnable and OnDisable
    // Mass distribution per kg, kept for a body that loses all its fixtures.
    float m_unitInertia = 0;
    Vec2 m_unitCenter;
    // Pose last exchanged with the transform, to tell code moves from our own writes: while the
    // transform's pose version is the recorded one, nothing else has moved it.
    Vec2 m_syncedPosition;
    float m_syncedZ = 0;
    Quat m_syncedRotation;
    uint64_t m_syncedVersion = 0;
    // The body's pose when it last wrote the transform (NaN after any other exchange), so a
    // body that did not move leaves its transform alone.
    Vec2 m_pushedPosition{NOT_PUSHED, NOT_PUSHED};
    float m_pushedAngle = NOT_PUSHED;
    // MovePosition / MoveRotation for the next step.
    bool m_hasMovePosition = false;
    bool m_hasMoveRotation = false;
    bool m_moving = false;
    Vec2 m_movePosition;
    float m_moveRotation = 0;  // radians
    Vec2 m_velocityBeforeMove;
    float m_angularVelocityBeforeMove = 0;
};

}  // namespace Engine
