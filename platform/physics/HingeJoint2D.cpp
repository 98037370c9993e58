/*
 * Builds a Box2D revolute joint from settings stored in degrees, and keeps a live joint in step
 * with them. The fields are the lasting state: CreateJoint copies them into a definition when the
 * base class builds the joint, and the setters store a value and then push the whole set through
 * ApplyLimitsAndMotor. A change made while there is no joint therefore waits in the fields for the
 * next build.
 */
#include "platform/physics/HingeJoint2D.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "platform/physics/PhysicsWorld2D.h"

namespace Engine {

namespace {
// Degrees, degrees per second and N*m alike: finite and far inside a float.
constexpr Limits HINGE_NUMBER_LIMITS{.min = -1e6, .max = 1e6};

// A missing key counts as success and leaves `out` as it was, so a file may give just one of the
// two numbers. On failure the key is put in front of the message.
bool ReadNumber(const Json& j, const char* key, float& out, std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!ReadFloat(*it, out, error) || !FloatWithin(out, HINGE_NUMBER_LIMITS, error))
        return error = std::string("'") + key + "': " + error, false;
    return true;
}
}  // namespace

bool FieldCodec<JointAngleLimits2D>::Read(const Json& j, JointAngleLimits2D& v, AssetContext&, std::string& error) {
    // Reads into a copy, so a bad `max` after a good `min` leaves `v` unchanged.
    JointAngleLimits2D read = v;
    if (!j.is_object()) return error = "expected {\"min\": degrees, \"max\": degrees}", false;
    if (!ReadNumber(j, "min", read.min, error) || !ReadNumber(j, "max", read.max, error)) return false;
    v = read;
    return true;
}

bool FieldCodec<JointMotor2D>::Read(const Json& j, JointMotor2D& v, AssetContext&, std::string& error) {
    JointMotor2D read = v;
    if (!j.is_object()) return error = "expected {\"motorSpeed\": degrees per second, \"maxMotorTorque\": N*m}", false;
    if (!ReadNumber(j, "motorSpeed", read.motorSpeed, error) || !ReadNumber(j, "maxMotorTorque", read.maxMotorTorque, error))
        return false;
    v = read;
    return true;
}

b2Joint* HingeJoint2D::CreateJoint(PhysicsWorld2D& world, const Frame& frame) {
    b2RevoluteJointDef def;
    def.bodyA = frame.connected;
    def.bodyB = frame.own;
    def.localAnchorA = {frame.connectedAnchor.x, frame.connectedAnchor.y};
    def.localAnchorB = {frame.ownAnchor.x, frame.ownAnchor.y};
    // Box2D measures the angle as B minus A minus this reference, so the present pose reads as
    // zero. With the own body at 50 degrees and the connected one at 20, the reference is 30
    // degrees.
    def.referenceAngle = frame.own->GetAngle() - frame.connected->GetAngle();
    def.collideConnected = GetEnableCollision();
    def.enableLimit = m_useLimits;
    // Swapped limits are put in order, because Box2D expects lower <= upper: {min: 45, max: -30}
    // acts as -30 to 45.
    def.lowerAngle = std::min(m_limits.min, m_limits.max) * DEG2RAD;
    def.upperAngle = std::max(m_limits.min, m_limits.max) * DEG2RAD;
    def.enableMotor = m_useMotor;
    def.motorSpeed = m_motor.motorSpeed * DEG2RAD;
    def.maxMotorTorque = std::max(m_motor.maxMotorTorque, 0.0f);
    m_referenceAngle = def.referenceAngle * RAD2DEG;
    return world.CreateJoint(def, *this);
}

void HingeJoint2D::ApplyLimitsAndMotor() {
    // The cast holds because CreateJoint makes a revolute joint. The joint is changed in place,
    // not rebuilt, so its reference angle stays.
    auto* joint = static_cast<b2RevoluteJoint*>(Joint());
    if (!joint) return;
    float lo = std::min(m_limits.min, m_limits.max) * DEG2RAD;
    float hi = std::max(m_limits.min, m_limits.max) * DEG2RAD;
    joint->SetLimits(lo, hi);
    joint->EnableLimit(m_useLimits);
    joint->SetMotorSpeed(m_motor.motorSpeed * DEG2RAD);
    joint->SetMaxMotorTorque(std::max(m_motor.maxMotorTorque, 0.0f));
    joint->EnableMotor(m_useMotor);
}

void HingeJoint2D::SetUseLimits(bool use) {
    m_useLimits = use;
    ApplyLimitsAndMotor();
}

void HingeJoint2D::SetLimits(JointAngleLimits2D limits) {
    m_limits = limits;
    ApplyLimitsAndMotor();
}

void HingeJoint2D::SetUseMotor(bool use) {
    m_useMotor = use;
    ApplyLimitsAndMotor();
}

void HingeJoint2D::SetMotor(JointMotor2D motor) {
    m_motor = motor;
    ApplyLimitsAndMotor();
}

float HingeJoint2D::GetJointAngle() const {
    auto* joint = static_cast<b2RevoluteJoint*>(Joint());
    return joint ? joint->GetJointAngle() * RAD2DEG : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const {
    auto* joint = static_cast<b2RevoluteJoint*>(Joint());
    return joint ? joint->GetJointSpeed() * RAD2DEG : 0.0f;
}

void HingeJoint2D::VisitFields(FieldVisitor& v) {
    VisitBaseFields(v);
    v.Field("useLimits", m_useLimits);
    v.Field("limits", m_limits);
    v.Field("useMotor", m_useMotor);
    v.Field("motor", m_motor);
}

}  // namespace Engine
