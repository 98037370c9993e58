#pragma once
// Base of the 2D joints. A joint sits on an object with a Rigidbody2D and ties that body to
// `connectedBody`, or to a fixed world point when there is none.
//
//   anchor           the joint point on the own body, in the own object's local space
//   connectedAnchor  the joint point on the connected body, in its object's local space;
//                    a world point when there is no connected body
//   autoConfigureConnectedAnchor  on creation, put the connected anchor where the own anchor
//                    is now (the joint holds the present pose)
//   enableCollision  whether the two bodies still collide with each other
//
// The Box2D joint is made at the next physics step after the joint is enabled or changed (so
// settings made right after AddComponent all apply), and destroyed as soon as the component is
// disabled or destroyed. A joint whose connected body is destroyed ties to the world instead.

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/physics/PhysicsWorldMember.h"
#include "platform/runtime/Math.h"

class b2Body;
class b2Joint;
struct b2JointDef;

namespace Engine {

class PhysicsWorld2D;
class Rigidbody2D;

class Joint2D : public Behaviour, public PhysicsWorldMember {
public:
    Joint2D() = default;
    ~Joint2D() override;

    Rigidbody2D* GetConnectedBody() const { return m_connectedBody.Get(); }
    void SetConnectedBody(Rigidbody2D* body);
    Vec2 GetAnchor() const { return m_anchor; }
    void SetAnchor(Vec2 anchor);
    Vec2 GetConnectedAnchor() const { return m_connectedAnchor; }
    virtual void SetConnectedAnchor(Vec2 anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_autoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool autoConfigure);
    bool GetEnableCollision() const { return m_enableCollision; }
    void SetEnableCollision(bool enable);

    Rigidbody2D* GetAttachedRigidbody() const;
    // World positions of the two joint points (from the live joint, else from the settings).
    Vec2 GetWorldAnchor() const;
    Vec2 GetWorldConnectedAnchor() const;
    // Force (N) and torque (N*m) the joint applied in the last step of length dt.
    Vec2 GetReactionForce(float dt) const;
    float GetReactionTorque(float dt) const;
    // The Box2D joint, or null while none exists.
    b2Joint* Joint() const { return m_joint; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnWorldDestroyed() override;

protected:
    // The two bodies and the anchors in each body's local frame, for CreateJoint.
    struct Frame {
        b2Body* own = nullptr;
        b2Body* connected = nullptr;   // a connected body's, or the world's ground body
        Vec2 ownAnchor;                // own-body local
        Vec2 connectedAnchor;          // connected-body local
    };
    // Makes the Box2D joint for `frame`; derived classes fill their definition.
    virtual b2Joint* CreateJoint(PhysicsWorld2D& world, const Frame& frame) = 0;
    // Called before the Box2D joint goes (also when Box2D drops it with a body).
    virtual void OnJointGone() {}
    // Asks for the joint to be made again at the next step (after a change of settings).
    void RequestRebuild();
    void DestroyJoint();
    void VisitBaseFields(FieldVisitor& v);
    PhysicsWorld2D* World() const { return m_world; }

    bool m_autoConfigureConnectedAnchor = true;
    Vec2 m_connectedAnchor;

private:
    friend class PhysicsWorld2D;

    void Build();
    void OnJointLost();
    bool MakeFrame(PhysicsWorld2D& world, Frame& frame);

    Ref<Rigidbody2D> m_connectedBody;
    Vec2 m_anchor;
    bool m_enableCollision = false;

    PhysicsWorld2D* m_world = nullptr;
    b2Joint* m_joint = nullptr;
    bool m_rebuildQueued = false;
    bool m_dying = false;
    bool m_warnedNoBody = false;
};

}  // namespace Engine
