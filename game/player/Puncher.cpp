/*
 * Answers a begun collision by finding the Player above the touched collider and pushing the
 * bodies beneath that Player with an impulse. Init has to run first, because myPlayer is what
 * rules out the puncher's own figure.
 */
#include "game/player/Puncher.h"

#include "game/core/MyUtils.h"
#include "game/player/Player.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Collision2D.h"
#include "platform/physics/Rigidbody2D.h"

using namespace Engine;

namespace Game::Scripts::AdditionalPlayerSetup {

void Puncher::Init(float force) {
    additionalForce = force;
    myPlayer.Reset(GetComponentInParent<Player>());
}

void Puncher::OnCollisionEnter2D(const Collision2D& collision) {
    // Other participants leave here, so one contact is not answered by several machines at once.
    if (!GetRuntime().Static<RoomClient>().IsMasterClient()) return;
    Collider2D* other = collision.GetCollider();
    if (!other) return;
    Player* target = other->GetGameObject().GetComponentInParent<Player>();
    // Scenery and loose objects have no Player above them and are left alone.
    if (!target || target->IsInvulnerable() || target == myPlayer.Get()) return;

    // A begun contact between solid shapes has a point; without one, push away from the fist.
    Vec2 centre = collision.ContactCount() > 0 ? collision.GetContact(0).point : GetTransform().GetPosition().XY();
    for (Rigidbody2D* body : target->GetGameObject().GetComponentsInChildren<Rigidbody2D>())
        MyUtils::AddExplosionForce(*body, additionalForce, centre, 0, 0, ForceMode2D::Impulse);
}

}  // namespace Game::Scripts::AdditionalPlayerSetup
