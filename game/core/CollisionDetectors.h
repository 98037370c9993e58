#pragma once
// Scene components that turn contact callbacks into notifications filtered by layer, at most
// one per frame when `_onlyOnce` is set: each frame starts with fresh gates.

#include <memory>

#include "game/core/CollisionInteractionDetector.h"
#include "platform/physics/Collision2D.h"
#include "platform/runtime/Notification.h"

namespace Project::Scripts::Game::NPC {

using ::Project::Scripts::Game::Player::ObstacleCollisionHandlers::CollisionInteractionDetector;

class CollisionLayerDetectorBase : public Engine::Behaviour {
public:
    bool IsActive() const { return _isActive; }
    CollisionInteractionDetector& TriggerDetector();
    CollisionInteractionDetector& CollisionDetect();
    void OverrideLayer(Engine::LayerMask layerMask);
    void Activate();
    void Deactivate();

    void Awake() override { _isActive = true; }
    void Update() override { RebuildDetectors(); }
    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_layerToDetect", _layerToDetect);
        v.Field("_onlyOnce", _onlyOnce);
    }

protected:
    using Gate = std::shared_ptr<CollisionInteractionDetector>;
    // The current gates, created when missing. A contact callback holds its gate for the whole
    // of Detect: a listener may rebuild the gates (OverrideLayer) from inside the notification,
    // and the old gate still closes itself after the listener returns.
    Gate TriggerGate();
    Gate CollisionGate();

    Engine::LayerMask _layerToDetect;
    bool _onlyOnce = true;

private:
    void RebuildDetectors();

    Gate _triggerDetector;
    Gate _collisionDetect;
    bool _isActive = false;
};

class CollisionDetector : public CollisionLayerDetectorBase {
public:
    CollisionDetector() { _onlyOnce = true; }

    Engine::Notification<Engine::Collider&> OnCollisionEnterDetected;
    Engine::Notification<Engine::Collider&> OnTriggerEnterDetected;
    Engine::Notification<const Engine::Collision2D&> OnCollisionEnterDetected2D;

    void OnCollisionEnter2D(const Engine::Collision2D& collision) override;
    void OnCollisionEnter(const Engine::Collision& collision) override;
    void OnTriggerEnter(Engine::Collider& other) override;
};

class CollisionExitDetector : public CollisionLayerDetectorBase {
public:
    CollisionExitDetector() { _onlyOnce = true; }

    Engine::Notification<Engine::Collider&> OnCollisionExitDetected;
    Engine::Notification<Engine::Collider&> OnTriggerExitDetected;

    void OnCollisionExit(const Engine::Collision& collision) override;
    void OnTriggerExit(Engine::Collider& other) override;
};

}  // namespace Project::Scripts::Game::NPC

// Switches off contacts between `selfCollider` and each of `ignoredColliders` on its first frame.
class IgnoreCollider : public Engine::Behaviour {
public:
    Engine::Ref<Engine::Collider2D> selfCollider;
    std::vector<Engine::Ref<Engine::Collider2D>> ignoredColliders;

    void Start() override;
    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("selfCollider", selfCollider);
        v.Field("ignoredColliders", ignoredColliders);
    }
};
