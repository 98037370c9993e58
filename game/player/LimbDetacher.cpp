/*
 * Turns the start of a contact with a figure into detached limbs. A contact is dropped when this
 * participant may not decide or the figure is invulnerable; otherwise limbs are picked and
 * detached pass by pass, and the invulnerability window starts.
 */
#include "game/player/LimbDetacher.h"

#include "game/player/Limb.h"
#include "game/player/LimbController.h"
#include "game/player/Player.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;
using Game::Scripts::LimbController;
using Game::Scripts::Player;

void LimbDetacher::OnCollisionEnter2D(const Collision2D& collision) {
    Runtime& rt = GetRuntime();
    if (isServerAuthoritative && !rt.Static<RoomClient>().IsMasterClient()) return;
    Collider2D* other = collision.GetCollider();
    if (!other) return;
    GameObject& otherObject = other->GetGameObject();
    Player* player = otherObject.GetComponentInParent<Player>();
    if (!player || player->IsInvulnerable()) return;

    Vec2 point = collision.ContactCount() > 0 ? collision.GetContact(0).point : other->GetTransform().GetPosition().XY();
    Vec2 normal = collision.ContactCount() > 0 ? collision.GetContact(0).normal : Vec2{};
    for (int i = 0; i < _detachingLimbsPerHit; ++i) {
        Limb* limb = otherObject.GetComponentInParent<Limb>();
        // The first pass prefers the touched limb; later passes look for another. With two limbs
        // per hit, the second pass searches a list the first detachment has already left.
        if (i > 0 || !limb) TryHandleTorsoCollision(*player, point, limb);
        float force = rt.Rand().Range(minimumForce, maximumForce);
        if (limb) limb->Detach({normal, force});
    }
    // Called after the loop, so one contact opens one window, even when no limb was found to
    // detach.
    player->TakeDamage();
}

bool LimbDetacher::TryHandleTorsoCollision(Player& player, Vec2 contactPoint, Limb*& limb) {
    limb = nullptr;
    auto* controller = player.GetGameObject().GetComponentInChildren<LimbController>();
    if (!controller) return true;
    float best = 0;
    for (Limb* candidate : controller->Limbs()) {
        if (!candidate->HasDependants()) continue;
        float d = (candidate->GetTransform().GetPosition().XY() - contactPoint).SqrLength();
        // Squared distances order the same as real ones, so no root is needed; on a tie the
        // earlier limb stays.
        if (!limb || d < best) {
            limb = candidate;
            best = d;
        }
    }
    return true;
}
