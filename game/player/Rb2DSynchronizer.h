#pragma once
// Keeps one rigid body of a figure in step across participants. The owner of the network view
// streams the body's position, rotation and velocity; the others take the velocity at once,
// move the target position on by how long the record travelled, and pull the body toward the
// target (at most 1 unit per second) and its rotation onto the received one every physics step.

#include "platform/assets/FieldVisitor.h"
#include "platform/net/NetStream.h"
#include "platform/runtime/GameObject.h"

namespace Engine {
class NetworkView;
class Rigidbody2D;
}  // namespace Engine

class Rb2DSynchronizer : public Engine::Behaviour, public Engine::INetObservable {
public:
    Engine::Ref<Engine::Rigidbody2D> _rigidbody;

    Engine::Vec2 NetworkPosition() const { return networkPosition; }
    float NetworkRotation() const { return networkRotation; }

    void OnSerializeNetworkView(Engine::NetStream& stream, const Engine::NetMessageInfo& info) override;
    void FixedUpdate() override;
    void Awake() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("_rigidbody", _rigidbody); }

private:
    Engine::Vec2 networkPosition;
    float networkRotation = 0;
    Engine::Ref<Engine::NetworkView> networkView;
};
