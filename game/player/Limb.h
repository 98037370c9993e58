#pragma once
// One body part of a figure that can be knocked off. An inner limb (one with dependents)
// comes loose at its hinge and takes its dependents along; a leaf stays hung on its parent
// limb and takes that one off instead. Every detachment fades the part's sprites out, and the
// host tells the other participants with "OnDetachedRPC".

#include <vector>

#include "game/player/LimbDetachContext.h"
#include "platform/runtime/Notification.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/render/Material.h"
#include "platform/runtime/GameObject.h"

namespace Engine {
class Collider2D;
class HingeJoint2D;
class NetworkView;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace Engine

class Limb : public Engine::Behaviour {
public:
    static constexpr int AMOUNT_PROPERTY = Engine::Shader::PropertyToID("_Amount");
    // The layer a detached limb moves to; the project lets it meet the arena's wall alone.
    static constexpr const char* DETACHED_LAYER = "Debris";

    // The limbs that hang from this one and come off with it (editor).
    std::vector<Engine::Ref<Limb>> dependents;
    // Raised once, when this limb has been detached.
    Engine::Notification<Limb&> OnDetached;

    Engine::Collider2D* Collider() const { return collider.Get(); }
    Engine::Rigidbody2D* Rigidbody() const { return rigidbody.Get(); }
    Engine::HingeJoint2D* HingeJoint() const { return joint.Get(); }
    Engine::NetworkView* View() const { return networkView.Get(); }
    const std::vector<Engine::Ref<Limb>>& Dependants() const { return dependents; }
    bool HasDependants() const { return !dependents.empty(); }
    bool IsDetached() const { return isDetached; }

    void Detach(LimbDetachContext context);
    // The host's detachment of this limb, replayed here.
    void OnDetachedRPC(Engine::Vec2 direction, float force);

    void Awake() override;
    void VisitFields(Engine::FieldVisitor& v) { v.Field("dependents", dependents); }

private:
    void PlayDetachAnimation(Engine::SpriteRenderer& sprite);
    void OnDetachmentComplete();
    void NotifyDetachment(const LimbDetachContext& context);
    void StopTouchingFigures();

    Engine::Ref<Engine::NetworkView> networkView;
    Engine::Ref<Engine::Collider2D> collider;
    Engine::Ref<Engine::Rigidbody2D> rigidbody;
    Engine::Ref<Engine::HingeJoint2D> joint;
    std::vector<Engine::Ref<Engine::SpriteRenderer>> visuals;
    bool isDetached = false;
};
