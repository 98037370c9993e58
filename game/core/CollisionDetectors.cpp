/*
 * Filters contact callbacks by layer and passes the accepted ones on as notifications. The
 * engine's callbacks fetch a gate, and the gate's Detect decides whether the notification in the
 * lambda runs. Collision and trigger contacts have separate gates, so with `_onlyOnce` set, two
 * collisions and one trigger on the layer in one frame give two notifications. A separate
 * component at the end switches off contacts between chosen collider pairs.
 */
#include "game/core/CollisionDetectors.h"

#include "game/core/MyUtils.h"
#include "platform/physics/Physics2D.h"

namespace Project::Scripts::Game::Player::ObstacleCollisionHandlers {

void CollisionInteractionDetector::Detect(const Engine::GameObject& other, const std::function<void()>& action) {
    if (!_isActive) return;
    // A contact on another layer returns here and leaves the gate open, so it doesn't use up the
    // single detection.
    if (!MyUtils::InsideLayerMask(other, _detectionLayerMask)) return;
    if (action) action();
    // Closes only after the action has returned, so a nested Detect on this same gate from inside
    // the action still gets through.
    if (_onlyOneDetection) _isActive = false;
}

}  // namespace Project::Scripts::Game::Player::ObstacleCollisionHandlers

namespace Project::Scripts::Game::NPC {

CollisionLayerDetectorBase::Gate CollisionLayerDetectorBase::TriggerGate() {
    if (!_triggerDetector) _triggerDetector = std::make_shared<CollisionInteractionDetector>(_layerToDetect, _onlyOnce);
    return _triggerDetector;
}

CollisionLayerDetectorBase::Gate CollisionLayerDetectorBase::CollisionGate() {
    if (!_collisionDetect) _collisionDetect = std::make_shared<CollisionInteractionDetector>(_layerToDetect, _onlyOnce);
    return _collisionDetect;
}

// The reference lasts only as long as the gate: Update replaces both gates, so fetch it anew
// instead of storing it.
CollisionInteractionDetector& CollisionLayerDetectorBase::TriggerDetector() { return *TriggerGate(); }

CollisionInteractionDetector& CollisionLayerDetectorBase::CollisionDetect() { return *CollisionGate(); }

void CollisionLayerDetectorBase::RebuildDetectors() {
    _collisionDetect = std::make_shared<CollisionInteractionDetector>(_layerToDetect, _onlyOnce);
    _triggerDetector = std::make_shared<CollisionInteractionDetector>(_layerToDetect, _onlyOnce);
}

// Gates take the mask when they are built, so a new mask needs new gates.
void CollisionLayerDetectorBase::OverrideLayer(Engine::LayerMask layerMask) {
    _layerToDetect = layerMask;
    RebuildDetectors();
}

void CollisionLayerDetectorBase::Activate() {
    TriggerDetector().Activate();
    CollisionDetect().Activate();
    _isActive = true;
}

void CollisionLayerDetectorBase::Deactivate() {
    TriggerDetector().Deactivate();
    CollisionDetect().Deactivate();
    _isActive = false;
}

void CollisionDetector::OnCollisionEnter2D(const Engine::Collision2D& collision) {
    if (!collision.GetCollider()) return;
    // The 2D and 3D callbacks share this gate, so either can use up the other's detection.
    const Gate gate = CollisionGate();
    gate->Detect(*collision.GetCollider(), [&] { OnCollisionEnterDetected2D.Invoke(collision); });
}

void CollisionDetector::OnCollisionEnter(const Engine::Collision& collision) {
    if (!collision.collider) return;
    const Gate gate = CollisionGate();
    gate->Detect(*collision.collider, [&] { OnCollisionEnterDetected.Invoke(*collision.collider); });
}

void CollisionDetector::OnTriggerEnter(Engine::Collider& other) {
    const Gate gate = TriggerGate();
    gate->Detect(other, [&] { OnTriggerEnterDetected.Invoke(other); });
}

void CollisionExitDetector::OnCollisionExit(const Engine::Collision& collision) {
    if (!collision.collider) return;
    const Gate gate = CollisionGate();
    gate->Detect(*collision.collider, [&] { OnCollisionExitDetected.Invoke(*collision.collider); });
}

void CollisionExitDetector::OnTriggerExit(Engine::Collider& other) {
    const Gate gate = TriggerGate();
    gate->Detect(other, [&] { OnTriggerExitDetected.Invoke(other); });
}

}  // namespace Project::Scripts::Game::NPC

// Runs once, so colliders added to the list later keep their contacts. Empty entries are skipped.
void IgnoreCollider::Start() {
    if (!selfCollider) return;
    for (auto& other : ignoredColliders)
        if (other) Engine::Physics2D::IgnoreCollision(*selfCollider, *other, true);
}
