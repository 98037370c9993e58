#include "game/feedback/HitFeedback.h"

#include <cmath>

#include "game/feedback/FeedbackSettings.h"
#include "game/feedback/SoundEffects.h"
#include "game/player/Limb.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Game::Feedback {

using Engine::Collision2D;
using Engine::Rigidbody2D;
using Engine::SpriteRenderer;

void HitFeedback::Awake() {
    Limb* limb = GetComponent<Limb>();
    m_limb.Reset(limb);
    m_player.Reset(GetGameObject().GetComponentInParent<Game::Scripts::Player>(true));
    if (limb) limb->OnDetached.Add<&HitFeedback::OnLimbDetached>(this);
    // The limb's own sprites: those below it that belong to no limb further down.
    for (SpriteRenderer* sprite : GetGameObject().GetComponentsInChildren<SpriteRenderer>(true))
        if (sprite->GetGameObject().GetComponentInParent<Limb>(true) == limb) m_sprites.emplace_back(sprite);
}

void HitFeedback::OnDestroy() {
    if (Limb* limb = m_limb.Get()) limb->OnDetached.Remove<&HitFeedback::OnLimbDetached>(this);
}

float HitFeedback::ImpulseOf(const Collision2D& collision) {
    Engine::Vec2 relative = collision.GetRelativeVelocity();
    float speed = collision.ContactCount() > 0 ? std::fabs(Engine::Vec2::Dot(relative, collision.GetContact(0).normal))
                                               : std::sqrt(Engine::Vec2::Dot(relative, relative));
    Rigidbody2D* own = collision.GetOtherRigidbody();
    Rigidbody2D* other = collision.GetRigidbody();
    float mine = own ? own->GetMass() : 0;
    bool otherMoves = other && other->GetBodyType() == Engine::RigidbodyType2D::Dynamic;
    float theirs = otherMoves ? other->GetMass() : 0;
    float mass = theirs > 0 && mine > 0 ? mine * theirs / (mine + theirs) : std::max(mine, theirs);
    return speed * mass;
}

// Another figure, or anything that knocks limbs off.
bool HitFeedback::Counts(const Collision2D& collision) const {
    Engine::GameObject* other = collision.GetGameObject();
    if (!other) return false;
    auto* otherPlayer = other->GetComponentInParent<Game::Scripts::Player>(true);
    if (otherPlayer) return otherPlayer != m_player.Get();
    return other->GetComponentInParent<LimbDetacher>(true) != nullptr;
}

void HitFeedback::OnCollisionEnter2D(const Collision2D& collision) {
    SoundEffects* effects = GetRuntime().FindStatic<SoundEffects>();
    if (!effects || !Counts(collision)) return;
    float impulse = ImpulseOf(collision);
    if (effects->ThudGain(impulse) <= 0) return;
    Flash();
    float now = GetRuntime().Time().time;
    if (now - m_lastThud < SoundEffectSettings::Instance().ThudRepeatSeconds) return;
    m_lastThud = now;
    effects->Thud(impulse, collision.GetCollider(), collision.GetOtherCollider());
}

void HitFeedback::Flash() {
    EndFlash();
    for (const auto& ref : m_sprites)
        if (SpriteRenderer* sprite = ref.Get()) m_flashed.push_back({ref, sprite->color, sprite->color});
    m_flashStart = GetRuntime().Time().time;
    Update();
}

void HitFeedback::Update() {
    if (!IsFlashing()) return;
    const HitFeedbackSettings& s = HitFeedbackSettings::Instance();
    float age = GetRuntime().Time().time - m_flashStart;
    if (s.FlashSeconds <= 0 || age >= s.FlashSeconds) return EndFlash();
    float k = s.FlashStrength * (1 - age / s.FlashSeconds);
    for (FlashedSprite& f : m_flashed) {
        SpriteRenderer* sprite = f.sprite.Get();
        // A colour someone else set since (the detach animation) wins over the flash.
        if (!sprite || !(sprite->color == f.shown)) continue;
        Engine::Color target = s.FlashColor;
        target.a = f.base.a;
        f.shown = Engine::Color::Lerp(f.base, target, k);
        sprite->color = f.shown;
    }
}

void HitFeedback::EndFlash() {
    for (FlashedSprite& f : m_flashed)
        if (SpriteRenderer* sprite = f.sprite.Get(); sprite && sprite->color == f.shown) sprite->color = f.base;
    m_flashed.clear();
    m_flashStart = -1;
}

void HitFeedback::OnLimbDetached(Limb&) {
    if (SoundEffects* effects = GetRuntime().FindStatic<SoundEffects>()) effects->Pop(m_player.Get());
}

}  // namespace Game::Feedback
