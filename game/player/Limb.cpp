#include "game/player/Limb.h"

#include <bit>

#include "game/core/RemoteCalls.h"
#include "game/player/DetachAnimationSettings.h"
#include "game/player/Player.h"
#include "game/player/PlayerLayers.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/HingeJoint2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/runtime/EventLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TweenRunner.h"

using namespace Engine;

void Limb::Awake() {
    networkView.Reset(GetComponent<NetworkView>());
    if (NetworkView* view = networkView.Get()) {
        view->RegisterRpc(RemoteCalls::DETACHED, this, &Limb::OnDetachedRPC);
    } else {
        Engine::Debug::LogError("Limb: no network view on the limb's object", this);
    }
    collider.Reset(GetComponent<Collider2D>());
    rigidbody.Reset(GetComponent<Rigidbody2D>());
    joint.Reset(GetComponent<HingeJoint2D>());
    for (SpriteRenderer* sprite : GetGameObject().GetComponentsInChildren<SpriteRenderer>()) visuals.emplace_back(sprite);
}

void Limb::Detach(LimbDetachContext context) {
    if (isDetached) return;
    isDetached = true;
    StopTouchingFigures();
    if (HasDependants()) {
        if (joint) joint->SetEnabled(false);
        for (const Ref<Limb>& dependent : dependents)
            if (dependent) dependent->Detach(context);
        if (rigidbody) rigidbody->AddForce(context.Direction * context.Force, ForceMode2D::Impulse);
    } else if (joint) {
        if (Rigidbody2D* parentBody = joint->GetConnectedBody())
            if (Limb* parentLimb = parentBody->GetComponent<Limb>()) parentLimb->Detach(context);
    }
    for (const Ref<SpriteRenderer>& sprite : visuals)
        if (sprite) PlayDetachAnimation(*sprite);
    NotifyDetachment(context);
}

void Limb::StopTouchingFigures() {
    if (!collider) return;
    // The collider stays, on the layer that meets nothing but the arena's wall: a severed part
    // no longer touches figures, hazards or the ball, yet it lands inside the ring.
    uint32_t debris = Game::LayerMaskOf(GetRuntime(), DETACHED_LAYER).value;
    if (debris == 0) {
        collider->SetEnabled(false);
        return;
    }
    GetGameObject().SetLayer(std::countr_zero(debris));
}

void Limb::OnDetachedRPC(Vec2 direction, float force) { Detach({direction, force}); }

void Limb::NotifyDetachment(const LimbDetachContext& context) {
    // Logged first, so that a death this detachment causes follows its line.
    if (EventLog* log = GetRuntime().FindStatic<EventLog>()) {
        auto* player = GetGameObject().GetComponentInParent<Game::Scripts::Player>(true);
        nlohmann::ordered_json fields = {{"player", player ? player->GetGameObject().Name() : std::string()},
                                         {"limb", GetGameObject().Name()},
                                         {"force", context.Force}};
        if (player) fields.update(player->IdentityFields());
        log->Emit("limb_detached", fields);
    }
    OnDetached.Invoke(*this);
    if (networkView && GetRuntime().Static<RoomClient>().IsMasterClient())
        networkView->RPC(RemoteCalls::DETACHED, context.Direction, context.Force);
}

void Limb::PlayDetachAnimation(SpriteRenderer& sprite) {
    const DetachAnimationSettings& settings = DetachAnimationSettings::Instance();
    TweenRunner& tweens = GetRuntime().Static<TweenRunner>();
    // The lambdas below keep this raw pointer, so the sprite has to outlive both tweens.
    SpriteRenderer* s = &sprite;
    Tween recolour = tweens.To<Color>([s] { return s->color; }, [s](Color c) { s->color = c; }, settings.DatachedColor,
                                      settings.ChangeColorDuration);
    recolour.SetTarget(TweenId(s));
    Tween fade = tweens.To<float>([s] { return s->GetMaterial().GetFloat(AMOUNT_PROPERTY, 1.0f); },
                                  [s](float v) { s->GetMaterial().SetFloat(AMOUNT_PROPERTY, v); }, 0.0f, settings.FadeTime);
    fade.SetTarget(TweenId(s));
    // Recolouring is joined to the fade, so both wait for the delay. With the default settings
    // they start at 0.5 s, the colour is done at 1 s and the fade at 4.5 s.
    tweens.NewSequence()
        .AppendInterval(settings.FadeDelay)
        .Append(fade)
        .Join(recolour)
        .SetId(TweenId(this))
        .SetLink(GetGameObject())
        .OnComplete([this] { OnDetachmentComplete(); });
}

void Limb::OnDetachmentComplete() {
    // Each sprite has its own sequence under this limb's id, so the first to finish kills the
    // others before the object is switched off.
    GetRuntime().Static<TweenRunner>().Kill(TweenId(this), false);
    GetGameObject().SetActive(false);
}
