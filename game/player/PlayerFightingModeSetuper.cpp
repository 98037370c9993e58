/*
 * Passes one force to the Puncher components found beside each listed body; empty references are
 * skipped, and running it again simply repeats their Init.
 */
#include "game/player/PlayerFightingModeSetuper.h"

#include "game/player/Puncher.h"
#include "platform/physics/Rigidbody2D.h"

namespace Game::Scripts::AdditionalPlayerSetup {

void PlayerFightingModeSetuper::Setup() {
    for (auto& ref : _punchingRbs) {
        Engine::Rigidbody2D* body = ref.Get();
        if (!body) continue;
        for (Puncher* puncher : body->GetGameObject().GetComponents<Puncher>()) puncher->Init(_additionalForce);
    }
}

}  // namespace Game::Scripts::AdditionalPlayerSetup
