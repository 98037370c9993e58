#include "platform/physics/SpringJoint2D.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "platform/physics/internal/B2Convert.h"
#include "platform/physics/PhysicsLimits.h"
#include "platform/physics/PhysicsWorld2D.h"

namespace Engine {

namespace {
// A spring has no hard upper limit; Box2D wants a finite one.
constexpr float SPRING_MAX_LENGTH = 1e6f;
}  // namespace

SpringJoint2D::~SpringJoint2D() {
    // The base destructor cannot reach this class's OnJointGone: drop joint and anchor body here.
    DestroyJoint();
}

b2Joint* SpringJoint2D::CreateJoint(PhysicsWorld2D& world, const Frame& frame) {
    b2Body* far = frame.connected;
    b2Vec2 farAnchor = ToB2(frame.connectedAnchor);
    if (!GetConnectedBody()) {
        // A world point: a body of its own, so moving the point is one cheap SetTransform.
        m_anchorBody = world.CreateStaticBody(m_connectedAnchor, 0);
        far = m_anchorBody;
        // The helper body's origin is the world point itself, so its local anchor is zero.
        farAnchor.SetZero();
    }
    b2DistanceJointDef def;
    def.bodyA = far;
    def.bodyB = frame.own;
    def.localAnchorA = farAnchor;
    def.localAnchorB = ToB2(frame.ownAnchor);
    def.collideConnected = GetEnableCollision();
    // The measured length overwrites m_distance, so a value from SetDistance lasts only until the
    // next creation while this flag is on.
    if (m_autoConfigureDistance)
        m_distance = b2Distance(far->GetWorldPoint(farAnchor), frame.own->GetWorldPoint(def.localAnchorB));
    def.length = std::max(m_distance, b2_linearSlop);
    def.minLength = def.length;
    def.maxLength = def.length;
    b2Joint* joint = world.CreateJoint(def, *this);
    auto* spring = static_cast<b2DistanceJoint*>(joint);
    float lo = m_distance, hi = m_distance, stiffness = 0, damping = 0;
    if (m_frequency > 0) {
        b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, far, frame.own);
        lo = 0;
        hi = SPRING_MAX_LENGTH;
    }
    // Box2D keeps min and max from crossing, so min drops first. Going from a rod of 5 to one of
    // 2, an old min of 5 would hold max at 5.
    spring->SetMinLength(b2_linearSlop);
    spring->SetMaxLength(hi);
    spring->SetMinLength(lo);
    spring->SetStiffness(stiffness);
    spring->SetDamping(damping);
    return joint;
}

// Without a joint the new values just wait in the fields for CreateJoint.
void SpringJoint2D::ApplySpring() {
    auto* spring = static_cast<b2DistanceJoint*>(Joint());
    if (!spring) return;
    spring->SetLength(m_distance);
    float lo = m_distance, hi = m_distance, stiffness = 0, damping = 0;
    if (m_frequency > 0) {
        b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, spring->GetBodyA(), spring->GetBodyB());
        lo = 0;
        hi = SPRING_MAX_LENGTH;
    }
    spring->SetMinLength(b2_linearSlop);
    spring->SetMaxLength(hi);
    spring->SetMinLength(lo);
    spring->SetStiffness(stiffness);
    spring->SetDamping(damping);
    // A sleeping body would not react to the changed spring.
    spring->GetBodyB()->SetAwake(true);
}

void SpringJoint2D::OnWorldDestroyed() {
    Joint2D::OnWorldDestroyed();
    m_anchorBody = nullptr;
}

void SpringJoint2D::OnJointGone() {
    if (m_anchorBody && World()) World()->DestroyBody(m_anchorBody);
    m_anchorBody = nullptr;
}

void SpringJoint2D::SetAutoConfigureDistance(bool autoConfigure) {
    if (m_autoConfigureDistance == autoConfigure) return;
    m_autoConfigureDistance = autoConfigure;
    // Only the rebuild measures the distance again; switching the flag off keeps the last length.
    if (autoConfigure && IsActiveAndEnabled()) RequestRebuild();
}

void SpringJoint2D::SetDistance(float distance) {
    m_distance = std::max(distance, 0.0f);
    ApplySpring();
}

void SpringJoint2D::SetFrequency(float hertz) {
    m_frequency = std::max(hertz, 0.0f);
    ApplySpring();
}

void SpringJoint2D::SetDampingRatio(float ratio) {
    m_dampingRatio = std::max(ratio, 0.0f);
    ApplySpring();
}

void SpringJoint2D::SetConnectedAnchor(Vec2 anchor) {
    // Moving the helper body keeps the joint and its rest length, so the spring pulls towards the
    // new point. Other cases go to the base class.
    if (!GetConnectedBody() && m_anchorBody && Joint()) {
        m_connectedAnchor = anchor;
        m_anchorBody->SetTransform(ToB2(anchor), 0);
        Joint()->GetBodyB()->SetAwake(true);
        return;
    }
    Joint2D::SetConnectedAnchor(anchor);
}

void SpringJoint2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("autoConfigureDistance", m_autoConfigureDistance);
    v.Field("distance", m_distance, PHYSICS_LENGTH);
    v.Field("dampingRatio", m_dampingRatio, {.min = 0, .max = 1e3});
    v.Field("frequency", m_frequency, {.min = 0, .max = 1e4});
}

}  // namespace Engine
