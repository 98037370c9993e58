/*
 * Detaches a whole group of parts at once. Awake collects the hinge and the group's sprites;
 * Detach then cuts the part out of the hierarchy, removes the group's damage receivers and runs
 * one fade per sprite under a shared parent sequence. When that sequence completes, the object is
 * deactivated.
 */
#include "game/player/LimbDetachable.h"

#include "game/player/DetachAnimationSettings.h"
#include "game/player/ILimbDamagable.h"
#include "game/player/RagdollPartLinker.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TweenRunner.h"

using namespace Engine;

namespace Game::Scripts {

void LimbDetachable::Awake() {
    _parentJoint.Reset(GetComponent<HingeJoint2D>());
    ragdollPartLinker.Reset(GetComponent<RagdollPartLinker>());
    if (!ragdollPartLinker || !ragdollPartLinker->HasGroup()) return;
    // Sprites are gathered once here, so one added to the group later is not faded. Empty members
    // and members without a sprite are skipped.
    for (const TransformRef& member : ragdollPartLinker->GetGroup())
        if (member)
            if (auto* sprite = member->GetGameObject().GetComponent<SpriteRenderer>()) groupSpriteRenderers.emplace_back(sprite);
}

void LimbDetachable::Detach(LimbDetachContext) {
    if (!_settings) Engine::Debug::LogWarning("LimbDetachable: Detach before Init; the global settings apply", this);
    Runtime& rt = GetRuntime();
    GetTransform().SetParent(nullptr, true);
    if (HingeJoint2D* joint = _parentJoint.Get()) {
        joint->SetEnabled(false);  // the bodies part now, not at the end of the frame
        rt.Destroy(*joint);
    }
    _parentJoint.Reset();
    if (ragdollPartLinker) {
        for (const TransformRef& member : ragdollPartLinker->GetGroup()) {
            if (!member) continue;
            // Removing the receivers keeps later hits on the loose part from reaching the figure.
            // The interface is not a Component, hence the cast before Destroy.
            for (ILimbDamagable* damagable : member->GetGameObject().GetComponents<ILimbDamagable>())
                if (auto* component = dynamic_cast<Component*>(damagable)) rt.Destroy(*component);
        }
    }
    const DetachAnimationSettings& settings = _settings ? *_settings : DetachAnimationSettings::Instance();
    TweenRunner& tweens = rt.Static<TweenRunner>();
    Sequence parent = tweens.NewSequence();
    // Copied to a local so that the tween lambdas capture the value and not this object.
    int amount = amountProp;
    for (const Ref<SpriteRenderer>& ref : groupSpriteRenderers) {
        SpriteRenderer* s = ref.Get();
        if (!s) continue;
        Tween fade = tweens.To<float>([s, amount] { return s->GetMaterial().GetFloat(amount, 1.0f); },
                                      [s, amount](float v) { s->GetMaterial().SetFloat(amount, v); }, 0.0f,
                                      settings.FadeTime);
        fade.SetTarget(TweenId(s));
        Tween recolour = tweens.To<Color>([s] { return s->color; }, [s](Color c) { s->color = c; },
                                          settings.DatachedColor, settings.ChangeColorDuration);
        recolour.SetTarget(TweenId(s));
        Sequence sub = tweens.NewSequence();
        // Inserting at 0 starts the recolouring at once, alongside the delay. With the default
        // settings the colour changes from 0 to 0.5 s and the fade runs from 0.5 to 4.5 s.
        sub.AppendInterval(settings.FadeDelay).Append(fade).Insert(0, recolour);
        // Joined, so the sprites fade side by side and not one after another.
        parent.Join(sub);
    }
    parent.SetLink(GetGameObject()).OnComplete([this] { GetGameObject().SetActive(false); });
}

}  // namespace Game::Scripts
