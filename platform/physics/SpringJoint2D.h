#pragma once
// A spring between a point of the own body and a point of the connected body or of the world
// (a Box2D distance joint with stiffness). Serialised as connectedBody, anchor,
// connectedAnchor, autoConfigureConnectedAnchor (false by default), enableCollision,
// autoConfigureDistance, distance, dampingRatio, frequency.
//
//   distance      rest length in world units; with autoConfigureDistance it is taken from the
//                 anchors' distance when the joint is made
//   frequency     oscillation frequency in Hz (stiffness from the own body's mass); 0 makes a
//                 rigid rod of length `distance`
//   dampingRatio  0 = no damping, 1 = critical
//
// With no connected body the far end is a world point: SetConnectedAnchor moves it at once and
// cheaply (a fixture-less static anchor body is moved), so it can follow a pointer every frame.

#include "platform/physics/Joint2D.h"

namespace Engine {

class SpringJoint2D final : public Joint2D {
public:
    SpringJoint2D() { m_autoConfigureConnectedAnchor = false; }
    ~SpringJoint2D() override;

    bool GetAutoConfigureDistance() const { return m_autoConfigureDistance; }
    void SetAutoConfigureDistance(bool autoConfigure);
    float GetDistance() const { return m_distance; }
    void SetDistance(float distance);
    float GetFrequency() const { return m_frequency; }
    void SetFrequency(float hertz);
    float GetDampingRatio() const { return m_dampingRatio; }
    void SetDampingRatio(float ratio);
    void SetConnectedAnchor(Vec2 anchor) override;

    void VisitFields(FieldVisitor& v);

protected:
    b2Joint* CreateJoint(PhysicsWorld2D& world, const Frame& frame) override;
    void OnJointGone() override;

public:
    void OnWorldDestroyed() override;

private:
    void ApplySpring();

    bool m_autoConfigureDistance = true;
    float m_distance = 0;
    float m_frequency = 1;
    float m_dampingRatio = 0;
    b2Body* m_anchorBody = nullptr;  // the world end when there is no connected body
};

}  // namespace Engine
