#pragma once
// What a contact callback receives: the two colliders, their bodies and objects, and up to two
// contact points. Handed to OnCollisionEnter2D / OnCollisionExit2D after the physics step.
//
// Normals: each side's normal points away from its own collider, toward the other one. Pushing
// the other object along the normal separates the two; pushing the own object along its
// negation does the same. (Box2D's manifold normal points from fixture A to fixture B; the side
// of B receives it negated.)
//
// The pointers are valid for the duration of the callback (objects are destroyed at the end of
// the frame, never during a callback). Keep a Ref<T> to hold on to a collider for longer.

#include <array>
#include <cstdint>
#include <span>

#include "platform/runtime/Math.h"

namespace Engine {

class Collider2D;
class Rigidbody2D;
class GameObject;
class Transform;

struct ContactPoint2D {
    Vec2 point;               // world position of the contact
    Vec2 normal;              // unit normal, pointing away from the receiving side's collider
    float separation = 0;     // negative when the shapes overlap
    Vec2 relativeVelocity;    // velocity of the other body relative to the own one at the point
    Collider2D* collider = nullptr;       // the other collider
    Collider2D* otherCollider = nullptr;  // the receiving side's own collider
};

class Collision2D {
public:
    static constexpr int MAX_CONTACTS = 2;

    // The other side of the contact.
    Collider2D* GetCollider() const { return m_collider; }
    Rigidbody2D* GetRigidbody() const { return m_rigidbody; }
    GameObject* GetGameObject() const { return m_gameObject; }
    Transform* GetTransform() const;
    // The receiving side.
    Collider2D* GetOtherCollider() const { return m_otherCollider; }
    Rigidbody2D* GetOtherRigidbody() const { return m_otherRigidbody; }

    int ContactCount() const { return m_contactCount; }
    const ContactPoint2D& GetContact(int index) const { return m_contacts[size_t(index)]; }
    std::span<const ContactPoint2D> Contacts() const { return {m_contacts.data(), size_t(m_contactCount)}; }
    // Velocity of the other body relative to the receiving one at the first contact point
    // (at the body origins when there is no contact point), taken when the contact began.
    Vec2 GetRelativeVelocity() const { return m_relativeVelocity; }

private:
    friend class PhysicsWorld2D;

    Collider2D* m_collider = nullptr;
    Collider2D* m_otherCollider = nullptr;
    Rigidbody2D* m_rigidbody = nullptr;
    Rigidbody2D* m_otherRigidbody = nullptr;
    GameObject* m_gameObject = nullptr;
    std::array<ContactPoint2D, MAX_CONTACTS> m_contacts{};
    int m_contactCount = 0;
    Vec2 m_relativeVelocity;
};

}  // namespace Engine
