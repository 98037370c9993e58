#pragma once
// The group-based detachment: a part that, when detached, leaves the figure's hierarchy with
// its hinge destroyed, stops passing damage on, and fades its group's sprites out.

#include <vector>

#include "game/player/ILimbDetachable.h"
#include "platform/render/Material.h"
#include "platform/runtime/GameObject.h"

namespace Engine {
class HingeJoint2D;
class SpriteRenderer;
}  // namespace Engine

class DetachAnimationSettings;

namespace Game::Scripts {

class RagdollPartLinker;

class LimbDetachable : public Engine::Behaviour, public ILimbDetachable {
public:
    void Init(DetachAnimationSettings* detachAnimationSettings) override { _settings = detachAnimationSettings; }
    // The context is not used. Init must have been called first (logged otherwise).
    void Detach(LimbDetachContext context) override;

    const std::vector<Engine::Ref<Engine::SpriteRenderer>>& GroupSprites() const { return groupSpriteRenderers; }

    void Awake() override;

private:
    DetachAnimationSettings* _settings = nullptr;
    Engine::Ref<Engine::HingeJoint2D> _parentJoint;
    Engine::Ref<RagdollPartLinker> ragdollPartLinker;
    std::vector<Engine::Ref<Engine::SpriteRenderer>> groupSpriteRenderers;
    int amountProp = Engine::Shader::PropertyToID("_Amount");
};

}  // namespace Game::Scripts
