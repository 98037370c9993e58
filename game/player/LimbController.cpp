/*
 * Tracks which limbs of a figure are still attached by listening to each limb's OnDetached. Every
 * report shrinks the list, may place an effect at the broken hinge, and raises OnAllLimbsDetached
 * when the list runs empty.
 */
#include "game/player/LimbController.h"

#include <algorithm>
#include <cmath>

#include "game/player/Limb.h"
#include "platform/assets/Assets.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Scripts {

void LimbController::Awake() {
    Transform* parent = GetTransform().GetParent();
    if (!parent) {
        Engine::Debug::LogError("LimbController: needs a parent object that holds the figure's limbs", this);
        return;
    }
    // The search starts at the parent, so limbs that are siblings of this object are found too.
    limbs = parent->GetGameObject().GetComponentsInChildren<Limb>();
    for (Limb* limb : limbs) limb->OnDetached.Add<&LimbController::OnLimbDetached>(this);
}

void LimbController::OnLimbDetached(Limb& limb) {
    limb.OnDetached.Remove<&LimbController::OnLimbDetached>(this);
    // Erased before the empty check and during the limb's own Detach call, so code running after
    // Detach returns already sees the shorter list.
    std::erase(limbs, &limb);
    if (limb.HasDependants()) PlaceDetachEffect(limb);
    if (limbs.empty()) OnAllLimbsDetached.Invoke();
}

void LimbController::PlaceDetachEffect(Limb& limb) {
    if (!vfxDetachTemplate.IsSet()) return;
    HingeJoint2D* hinge = limb.HingeJoint();
    Vec2 anchor = hinge ? hinge->GetAnchor() : Vec2{};
    Transform& limbTransform = limb.GetTransform();
    Vec3 p = limbTransform.GetPosition();
    Vec3 a = limbTransform.TransformPoint({anchor.x, anchor.y, 0});
    Vec3 d = (p - a).Normalized();
    // Turns the direction from hinge to limb centre into degrees: a limb straight above its anchor
    // gives (0, 1) and so 90.
    float angle = std::atan2(d.y, d.x) * 57.29578f;
    GameObject* effect = GetRuntime().Static<Assets>().Instantiate(vfxDetachTemplate);
    if (!effect) return;  // the loader logged why
    Transform& t = effect->GetTransform();
    t.SetParent(&limbTransform, true);
    t.SetLocalPosition({anchor.x, anchor.y, 0});
    t.SetRotation(Quat::Euler(0, 0, angle));
}

}  // namespace Game::Scripts
