#pragma once
// A pin between two bodies (a Box2D revolute joint), with optional angle limits and motor.
// Serialised as connectedBody, anchor, connectedAnchor, autoConfigureConnectedAnchor,
// enableCollision, useLimits, limits {min, max} (degrees), useMotor, motor {motorSpeed,
// maxMotorTorque}.
//
// The joint angle is the own body's turn relative to the connected body, counter-clockwise
// positive, measured from their relative angle when the joint was made: limits of
// {min: -30, max: 45} let the own body swing 30 degrees clockwise and 45 counter-clockwise
// from that pose. Disabling the component removes the Box2D joint (the bodies come apart);
// enabling makes it again from the pose at that moment.

#include "platform/physics/Joint2D.h"

namespace Engine {

struct JointAngleLimits2D {
    float min = 0;  // degrees
    float max = 0;
    bool operator==(const JointAngleLimits2D&) const = default;
};

struct JointMotor2D {
    float motorSpeed = 0;        // degrees per second
    float maxMotorTorque = 10000;  // N*m
    bool operator==(const JointMotor2D&) const = default;
};

template <>
struct FieldCodec<JointAngleLimits2D> {
    static bool Read(const Json& j, JointAngleLimits2D& v, AssetContext&, std::string& error);
    static Json Write(const JointAngleLimits2D& v, AssetContext&) { return Json{{"min", v.min}, {"max", v.max}}; }
};

template <>
struct FieldCodec<JointMotor2D> {
    static bool Read(const Json& j, JointMotor2D& v, AssetContext&, std::string& error);
    static Json Write(const JointMotor2D& v, AssetContext&) {
        return Json{{"motorSpeed", v.motorSpeed}, {"maxMotorTorque", v.maxMotorTorque}};
    }
};

class HingeJoint2D final : public Joint2D {
public:
    bool GetUseLimits() const { return m_useLimits; }
    void SetUseLimits(bool use);
    JointAngleLimits2D GetLimits() const { return m_limits; }
    void SetLimits(JointAngleLimits2D limits);
    bool GetUseMotor() const { return m_useMotor; }
    void SetUseMotor(bool use);
    JointMotor2D GetMotor() const { return m_motor; }
    void SetMotor(JointMotor2D motor);

    // Degrees and degrees per second; 0 while no Box2D joint exists.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetReferenceAngle() const { return m_referenceAngle; }

    void VisitFields(FieldVisitor& v);

protected:
    b2Joint* CreateJoint(PhysicsWorld2D& world, const Frame& frame) override;

private:
    void ApplyLimitsAndMotor();

    bool m_useLimits = false;
    JointAngleLimits2D m_limits;
    bool m_useMotor = false;
    JointMotor2D m_motor;
    float m_referenceAngle = 0;  // degrees, set when the joint is made
};

}  // namespace Engine
