#pragma once
// Drags the local participant's own figure with the primary pointer. A press grabs the body
// part under the pointer (or the one nearest to it) with a spring whose far end follows the
// pointer, never more than maxDistance from the grabbed point; a line shows the spring while
// grabbing. Runs only between StartControlling and StopControlling (Player::SetControlling).

#include <vector>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Engine {
class Camera;
class Collider2D;
class LineRenderer;
class Rigidbody2D;
class SpringJoint2D;
}  // namespace Engine

namespace Game::Scripts {
class LimbController;
}

class GameEnded;
class Limb;

class PlayerController : public Engine::Behaviour {
public:
    // --- editor ---
    Engine::TransformRef ragdollContainer;           // root of every body part of the figure
    Engine::Ref<Engine::LineRenderer> lineRenderer;  // from the grab point to the spring's far end
    Engine::Ref<Game::Scripts::LimbController> limbController;
    float jointDistance = 0;       // rest length of the drag spring, world units
    float jointFrequency = 5;      // Hz
    float maxDistance = 5;         // world units between the grab point and the far end
    float linearDragMoving = 0.5f; // drag of every body part while grabbing
    float linerDragStopped = 4;    // ... while not grabbing

    // The ray length of the pointer tests: the largest 32-bit int as a float.
    static constexpr float RAY_DISTANCE = 2147483648.0f;

    void StartControlling();
    // Releases the grab, hides the line and disables the controller.
    void StopControlling();
    void Grab(Engine::GameObject& target, Engine::Vec3 position);
    void Release();
    void SetLinearDrag(float value);
    void OnLimbDetached(Limb& limb);
    void OnGameEnded(const GameEnded& e);

    bool IsGrabbing() const { return isGrabbing; }
    Engine::SpringJoint2D* SpringJoint() const { return springJoint.Get(); }
    Engine::Transform* Origin() const { return origin.Get(); }
    Engine::Vec2 PointerPosition() const { return pointerPosition; }
    size_t GrabbableCount() const { return ragdollColliders.size(); }
    bool CanGrab(const Engine::Collider2D* collider) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Vec2 ComputePointerPosition() const;
    void PressAt(Engine::Vec2 screen);

    Engine::Ref<Engine::Camera> mainCamera;
    Engine::Ref<Engine::SpringJoint2D> springJoint;
    Engine::TransformRef origin;
    std::vector<Engine::Ref<Engine::Collider2D>> ragdollColliders;
    std::vector<Engine::Ref<Engine::Rigidbody2D>> ragdollRigidbodies;
    bool isGrabbing = false;
    Engine::Vec2 pointerPosition;
    bool m_enabledOnce = false;
    Engine::LayerMask m_pointerMask;
    Engine::LayerMask m_defaultMask{1u};
};
