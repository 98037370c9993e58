#pragma once
// A gate for contacts: lets through contacts whose other object lies on one of its layers, and
// with onlyOneDetection closes after the first one.

#include <functional>

#include "platform/assets/FieldVisitor.h"
#include "platform/physics/Collider2D.h"
#include "platform/runtime/Physics3D.h"

namespace Project::Scripts::Game::Player::ObstacleCollisionHandlers {

class CollisionInteractionDetector {
public:
    CollisionInteractionDetector(Engine::LayerMask detectionLayerMask, bool onlyOneDetection)
        : _detectionLayerMask(detectionLayerMask), _onlyOneDetection(onlyOneDetection) {}

    void Detect(const Engine::Collider& other, const std::function<void()>& actionOnInteraction) {
        Detect(other.GetGameObject(), actionOnInteraction);
    }
    void Detect(const Engine::Collider2D& other, const std::function<void()>& actionOnInteraction) {
        Detect(other.GetGameObject(), actionOnInteraction);
    }
    void Activate() { _isActive = true; }
    void Deactivate() { _isActive = false; }
    bool IsActive() const { return _isActive; }

private:
    void Detect(const Engine::GameObject& other, const std::function<void()>& actionOnInteraction);

    Engine::LayerMask _detectionLayerMask;
    bool _isActive = true;
    bool _onlyOneDetection;
};

}  // namespace Project::Scripts::Game::Player::ObstacleCollisionHandlers
