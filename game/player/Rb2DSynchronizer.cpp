#include "game/player/Rb2DSynchronizer.h"

#include <algorithm>
#include <cmath>

#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace {

// From (0, 0) toward (3, 4) with maxDelta 1 the distance is 5, so the result is (0.6, 0.8); a
// target within reach is returned exactly, without overshoot.
Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDelta) {
    Vec2 d = target - current;
    float distance = d.Length();
    if (distance <= maxDelta || distance == 0) return target;
    return current + d / distance * maxDelta;
}

}  // namespace

void Rb2DSynchronizer::Awake() {
    networkView.Reset(NetworkView::Get(*this));
    if (!_rigidbody) Engine::Debug::LogError("Rb2DSynchronizer: _rigidbody is not set", this);
}

void Rb2DSynchronizer::OnSerializeNetworkView(NetStream& stream, const NetMessageInfo& info) {
    Rigidbody2D* body = _rigidbody.Get();
    if (!body) return;
    if (stream.IsWriting()) {
        stream.SendNext(body->GetPosition());
        stream.SendNext(body->GetRotation());
        stream.SendNext(body->GetVelocity());
        return;
    }
    Vec2 position = stream.ReceiveNext<Vec2>();
    float rotation = stream.ReceiveNext<float>();
    Vec2 velocity = stream.ReceiveNext<Vec2>();
    if (stream.Failed()) return;  // a record of another shape: keep the last good target
    networkPosition = position;
    networkRotation = rotation;
    body->SetVelocity(velocity);
    float lag = std::fabs(float(info.ReceivedServerTime - info.SentServerTime));
    networkPosition = networkPosition + velocity * lag;
}

void Rb2DSynchronizer::FixedUpdate() {
    Rigidbody2D* body = _rigidbody.Get();
    if (!body || !networkView || networkView->IsMine()) return;
    float dt = GetRuntime().Time().fixedDeltaTime;
    Vec2 position = body->GetPosition();
    float r = body->GetRotation();
    Vec2 target = MoveTowards(position, networkPosition, dt);
    float rotation = r + (networkRotation - r) * std::clamp(dt * 100.0f, 0.0f, 1.0f);
    // A body already where it is pulled to (at rest, or asleep) is left alone: writing the same
    // pose would make its broad-phase boxes again and keep it from sleeping.
    if (target == position && rotation == r) return;
    body->SetPositionAndRotation(target, rotation);
}
