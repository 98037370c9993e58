/*
 * Turns pointer input into a temporary spring on one body part of the figure. Awake gathers the
 * figure's colliders and bodies and leaves the component disabled; StartControlling turns it on,
 * and Update then works out the pointer's world position, starts or ends a grab and moves the
 * spring's far end. Grab and Release are the two ends of one cycle and share springJoint, origin
 * and isGrabbing, so these three change together. After Awake the collider and body lists only
 * shrink, as limbs come off.
 */
#include "game/player/PlayerController.h"

#include <algorithm>

#include "game/core/GameEvents.h"
#include "game/player/Limb.h"
#include "game/player/LimbController.h"
#include "game/player/PlayerLayers.h"
#include "modules/event_manager/EventManager.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/PhysicsWorld2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/SpringJoint2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using QEventManager::EventManager;

void PlayerController::VisitFields(FieldVisitor& v) {
    v.Field("ragdollContainer", ragdollContainer);
    v.Field("lineRenderer", lineRenderer);
    v.Field("limbController", limbController);
    v.Field("jointDistance", jointDistance, {.min = 0, .max = 1e5});
    v.Field("jointFrequency", jointFrequency, {.min = 0, .max = 1e4});
    v.Field("maxDistance", maxDistance, {.min = 0, .max = 1e5});
    v.Field("linearDragMoving", linearDragMoving, {.min = 0, .max = 1e6});
    v.Field("linerDragStopped", linerDragStopped, {.min = 0, .max = 1e6});
}

void PlayerController::Awake() {
    if (ragdollContainer) {
        GameObject& container = ragdollContainer->GetGameObject();
        for (Collider2D* c : container.GetComponentsInChildren<Collider2D>()) ragdollColliders.emplace_back(c);
        for (Rigidbody2D* b : container.GetComponentsInChildren<Rigidbody2D>()) ragdollRigidbodies.emplace_back(b);
    } else {
        Engine::Debug::LogError("PlayerController: ragdollContainer is not set", this);
    }
    m_pointerMask = Game::LayerMaskOf(GetRuntime(), "Pointer");
    m_defaultMask = Game::LayerMaskOf(GetRuntime(), "Default");
    SetEnabled(false);
}

void PlayerController::OnEnable() {
    // The component can be enabled many times, but the limb subscriptions outlive a disable, so
    // the flag keeps OnLimbDetached from being added again to the same limb.
    if (!m_enabledOnce) {
        m_enabledOnce = true;
        mainCamera.Reset(Camera::Main(GetRuntime()));
        if (limbController)
            for (Limb* limb : limbController->Limbs()) limb->OnDetached.Add<&PlayerController::OnLimbDetached>(this);
    }
    EventManager::Instance().AddListener(EventManager::Delegate<&PlayerController::OnGameEnded>(this));
}

void PlayerController::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&PlayerController::OnGameEnded>(this));
}

void PlayerController::StartControlling() { SetEnabled(true); }

void PlayerController::StopControlling() {
    Release();
    // Update also hides the line, but it no longer runs once the component is disabled, so it has
    // to happen here.
    if (lineRenderer) lineRenderer->SetEnabled(false);
    SetEnabled(false);
}

void PlayerController::OnGameEnded(const GameEnded&) { StopControlling(); }

bool PlayerController::CanGrab(const Collider2D* collider) const {
    return collider && std::any_of(ragdollColliders.begin(), ragdollColliders.end(),
                                   [collider](const Ref<Collider2D>& c) { return c.Get() == collider; });
}

Vec2 PlayerController::ComputePointerPosition() const {
    if (!mainCamera) return {};
    Vec2 screen = GetRuntime().Static<Input>().PointerPosition();
    Ray ray = mainCamera->ScreenPointToRay({screen.x, screen.y, 0});
    RaycastHit2D hit = GetRuntime().Static<PhysicsWorld2D>().GetRayIntersection(ray, RAY_DISTANCE, m_pointerMask);
    return hit ? hit.point : Vec2{};
}

// Tries the collider under the press first, then falls back to the figure's nearest remaining
// part. If the ray stops at another figure's collider, CanGrab refuses it and the nearest own part
// is taken instead. The fallback measures from pointerPosition, not from screen, so Update has to
// refresh that field before calling.
void PlayerController::PressAt(Vec2 screen) {
    GameObject* target = nullptr;
    Vec2 grabPoint;
    if (mainCamera) {
        Ray ray = mainCamera->ScreenPointToRay({screen.x, screen.y, 0});
        RaycastHit2D hit = GetRuntime().Static<PhysicsWorld2D>().GetRayIntersection(ray, RAY_DISTANCE, m_defaultMask);
        if (hit && CanGrab(hit.collider)) {
            target = &hit.collider->GetGameObject();
            grabPoint = hit.point;
        }
    }
    if (!target) {
        std::vector<Collider2D*> candidates;
        candidates.reserve(ragdollColliders.size());
        for (const Ref<Collider2D>& c : ragdollColliders)
            if (c) candidates.push_back(c.Get());
        ClosestColliderResult nearest = PhysicsWorld2D::ClosestCollider(pointerPosition, candidates);
        if (!nearest) return;  // nothing left to grab
        target = &nearest.collider->GetGameObject();
        grabPoint = nearest.point;
    }
    Grab(*target, {grabPoint.x, grabPoint.y, 0});
}

void PlayerController::Update() {
    const Input& input = GetRuntime().Static<Input>();
    pointerPosition = ComputePointerPosition();
    if (input.PointerDown()) PressAt(input.PointerPosition());
    // The release is tested after the press, so a tap that goes down and up within one frame ends
    // with nothing grabbed.
    if (input.PointerUp()) Release();
    if (isGrabbing && springJoint && origin) {
        Vec3 originWorld = origin->GetPosition();
        Vec2 v = pointerPosition - originWorld.XY();
        // With maxDistance 5 and the pointer 8 units away, len is 5 and the far end lies 5 units
        // along that direction; at 3 units away it sits on the pointer itself.
        float len = std::min(v.Length(), maxDistance);
        Vec2 farEnd = originWorld.XY() + v.Normalized() * len;
        springJoint->SetConnectedAnchor(farEnd);
        if (lineRenderer) {
            lineRenderer->SetEnabled(true);
            lineRenderer->SetPositionCount(2);
            lineRenderer->SetPosition(0, originWorld);
            lineRenderer->SetPosition(1, {farEnd.x, farEnd.y, 0});
        }
    }
    if (lineRenderer) lineRenderer->SetEnabled(isGrabbing);
}

void PlayerController::Grab(GameObject& target, Vec3 position) {
    // Ends any earlier grab first, so springJoint holds one spring at a time. It must come before
    // the drag change below, because Release sets the stopped drag.
    Release();
    SpringJoint2D& spring = target.AddComponent<SpringJoint2D>();
    spring.SetAutoConfigureDistance(false);
    spring.SetDistance(jointDistance);
    spring.SetFrequency(jointFrequency);
    spring.SetAnchor(target.GetTransform().InverseTransformPoint(position).XY());
    springJoint.Reset(&spring);

    GameObject& marker = GetRuntime().CreateGameObject("Origin");
    marker.GetTransform().SetPosition(position);
    // As a child of the part the marker moves with it, so Update can read the grab point's current
    // place from origin.
    marker.GetTransform().SetParent(&target.GetTransform(), true);
    origin = TransformRef(&marker.GetTransform());

    SetLinearDrag(linearDragMoving);
    isGrabbing = true;
}

// Can be called with nothing grabbed: both references are tested, and the stopped drag is applied
// either way.
void PlayerController::Release() {
    if (SpringJoint2D* spring = springJoint.Get()) {
        spring->SetEnabled(false);  // the Box2D joint goes now, not at the end of the frame
        GetRuntime().Destroy(*spring);
    }
    springJoint.Reset();
    if (Transform* marker = origin.Get()) GetRuntime().Destroy(marker->GetGameObject());
    origin = TransformRef();
    SetLinearDrag(linerDragStopped);
    isGrabbing = false;
}

void PlayerController::SetLinearDrag(float value) {
    for (const Ref<Rigidbody2D>& body : ragdollRigidbodies)
        if (body) body->SetLinearDrag(value);
}

void PlayerController::OnLimbDetached(Limb& limb) {
    limb.OnDetached.Remove<&PlayerController::OnLimbDetached>(this);
    // The limb leaves both lists before Release, so it can't be grabbed again and the stopped drag
    // isn't applied to its body. The grab ends even when another part was held.
    std::erase_if(ragdollColliders, [&](const Ref<Collider2D>& c) { return c.Get() == limb.Collider(); });
    std::erase_if(ragdollRigidbodies, [&](const Ref<Rigidbody2D>& b) { return b.Get() == limb.Rigidbody(); });
    Release();
}
