#include "platform/physics/Joint2D.h"

#include <box2d/box2d.h>

#include "platform/physics/internal/B2Convert.h"
#include "platform/physics/PhysicsLimits.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace Engine {

Joint2D::~Joint2D() {
    m_dying = true;
    // OnDestroy clears m_world, so this cleanup runs just for a joint that was registered and
    // never got that call.
    if (!m_world) return;
    DestroyJoint();
    m_world->RemoveJoint(*this);
}

void Joint2D::OnEnable() {
    // Registration outlasts disabling: m_world stays set until OnDestroy, and enabling again
    // merely queues a build.
    if (!m_world) {
        m_world = &GetRuntime().Static<PhysicsWorld2D>();
        m_world->AddJoint(*this);
    }
    RequestRebuild();
}

void Joint2D::OnDisable() { DestroyJoint(); }

void Joint2D::OnWorldDestroyed() {
    m_joint = nullptr;
    m_world = nullptr;
}

void Joint2D::OnDestroy() {
    m_dying = true;
    if (!m_world) return;
    DestroyJoint();
    m_world->RemoveJoint(*this);
    m_world = nullptr;
}

void Joint2D::RequestRebuild() {
    // The flag keeps repeated requests to one queue entry; FlushPending clears it before building.
    if (!m_world || m_dying || m_rebuildQueued) return;
    m_rebuildQueued = true;
    m_world->QueueJoint(*this);
}

void Joint2D::DestroyJoint() {
    if (m_joint && m_world) {
        b2Joint* joint = m_joint;
        m_joint = nullptr;
        m_world->DestroyJoint(joint);
    }
    m_joint = nullptr;
    // Runs even when there was no joint, and Build comes through here each time, so overrides must
    // tolerate repeated calls.
    OnJointGone();
}

void Joint2D::OnJointLost() {
    // Inside Box2D's body destruction: forget the joint only; it is made again before the next step.
    m_joint = nullptr;
    if (!m_dying && m_world && IsActiveAndEnabled()) {
        m_rebuildQueued = false;
        RequestRebuild();
    }
}

bool Joint2D::MakeFrame(PhysicsWorld2D& world, Frame& frame) {
    Rigidbody2D* own = nullptr;
    for (auto& c : GetGameObject().Components()) {
        auto* body = dynamic_cast<Rigidbody2D*>(c.get());
        // A body being destroyed is passed over, so a replacement on the same object can be found.
        if (body && !body->m_dying) own = body;
        if (own) break;
    }
    if (!own || !own->EnsureBody()) {
        // Both failures share this flag, so a joint that keeps being rebuilt logs its error once.
        if (!m_warnedNoBody)
            Debug::LogError(std::string(TypeName()) + " on '" + GetGameObject().Name() + "' needs a Rigidbody2D on its object",
                            &GetGameObject());
        m_warnedNoBody = true;
        return false;
    }
    Rigidbody2D* connected = m_connectedBody.Get();
    if (connected && connected->m_dying) connected = nullptr;
    if (connected == own) {
        if (!m_warnedNoBody)
            Debug::LogError(std::string(TypeName()) + " on '" + GetGameObject().Name() + "' is connected to its own body",
                            &GetGameObject());
        m_warnedNoBody = true;
        return false;
    }
    frame.own = own->m_body;
    // The anchor goes through world space because a Box2D body has no scale. For an unrotated
    // object at (2, 0) with scale 2, anchor (1, 0) is (4, 0) in the world and (2, 0) on the body.
    Vec2 ownWorld = GetTransform().TransformPoint(Vec3(m_anchor)).XY();
    frame.ownAnchor = FromB2(frame.own->GetLocalPoint(ToB2(ownWorld)));
    if (connected && connected->EnsureBody()) {
        frame.connected = connected->m_body;
        Transform& ct = connected->GetTransform();
        // The computed anchor is stored in the setting, so the getter reports it, and it is
        // computed afresh at each rebuild.
        if (m_autoConfigureConnectedAnchor) m_connectedAnchor = ct.InverseTransformPoint(Vec3(ownWorld)).XY();
        Vec2 connectedWorld = ct.TransformPoint(Vec3(m_connectedAnchor)).XY();
        frame.connectedAnchor = FromB2(frame.connected->GetLocalPoint(ToB2(connectedWorld)));
    } else {
        frame.connected = world.GroundBody();
        if (m_autoConfigureConnectedAnchor) m_connectedAnchor = ownWorld;
        frame.connectedAnchor = m_connectedAnchor;  // the ground body sits at the origin, unrotated
    }
    return true;
}

void Joint2D::Build() {
    // The old joint goes first, so if MakeFrame fails the component is left without a joint.
    DestroyJoint();
    if (!m_world || m_dying) return;
    Frame frame;
    if (!MakeFrame(*m_world, frame)) return;
    m_joint = CreateJoint(*m_world, frame);
}

// ---------------------------------------------------------------- settings

void Joint2D::SetConnectedBody(Rigidbody2D* body) {
    m_connectedBody.Reset(body);
    // While inactive the value is just stored; OnEnable queues the build that uses it.
    if (IsActiveAndEnabled()) RequestRebuild();
}

void Joint2D::SetAnchor(Vec2 anchor) {
    m_anchor = anchor;
    if (IsActiveAndEnabled()) RequestRebuild();
}

void Joint2D::SetConnectedAnchor(Vec2 anchor) {
    m_connectedAnchor = anchor;
    if (IsActiveAndEnabled()) RequestRebuild();
}

void Joint2D::SetAutoConfigureConnectedAnchor(bool autoConfigure) {
    m_autoConfigureConnectedAnchor = autoConfigure;
    if (IsActiveAndEnabled()) RequestRebuild();
}

void Joint2D::SetEnableCollision(bool enable) {
    m_enableCollision = enable;
    if (IsActiveAndEnabled()) RequestRebuild();
}

Rigidbody2D* Joint2D::GetAttachedRigidbody() const { return GetComponent<Rigidbody2D>(); }

Vec2 Joint2D::GetWorldAnchor() const {
    // HingeJoint2D puts the own body in slot B and the connected one in slot A; derived joints
    // must keep to that for these two getters to be right.
    if (m_joint) return FromB2(m_joint->GetAnchorB());
    return GetTransform().TransformPoint(Vec3(m_anchor)).XY();
}

Vec2 Joint2D::GetWorldConnectedAnchor() const {
    if (m_joint) return FromB2(m_joint->GetAnchorA());
    if (Rigidbody2D* c = m_connectedBody.Get()) return c->GetTransform().TransformPoint(Vec3(m_connectedAnchor)).XY();
    return m_connectedAnchor;
}

Vec2 Joint2D::GetReactionForce(float dt) const {
    // Box2D wants the inverse step: dt = 0.02 is passed as 50. A dt of zero or less gives zero
    // instead of a division by zero.
    return m_joint && dt > 0 ? FromB2(m_joint->GetReactionForce(1.0f / dt)) : Vec2{};
}

float Joint2D::GetReactionTorque(float dt) const {
    return m_joint && dt > 0 ? m_joint->GetReactionTorque(1.0f / dt) : 0.0f;
}

void Joint2D::VisitBaseFields(FieldVisitor& v) {
    v.Field("connectedBody", m_connectedBody);
    v.Field("anchor", m_anchor, PHYSICS_COORDINATE);
    v.Field("connectedAnchor", m_connectedAnchor, PHYSICS_COORDINATE);
    v.Field("autoConfigureConnectedAnchor", m_autoConfigureConnectedAnchor);
    v.Field("enableCollision", m_enableCollision);
}

}  // namespace Engine
