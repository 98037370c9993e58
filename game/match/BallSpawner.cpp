#include "game/match/BallSpawner.h"

#include "platform/net/RoomClient.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using namespace Engine;

namespace Game::Scripts {

void BallSpawner::VisitFields(FieldVisitor& v) { v.Field("_ballTemplate", _ballTemplate); }

// The others receive the host's ball as a copy, so only the host creates it.
void BallSpawner::Start() {
    RoomClient& client = GetRuntime().Static<RoomClient>();
    if (!client.IsMasterClient()) return;
    if (!_ballTemplate.IsSet()) {
        Engine::Debug::LogError("BallSpawner: the ball template is not set; the scene has no ball", this);
        return;
    }
    // The room client logs why when it cannot create the ball.
    client.Instantiate(_ballTemplate.Name(), GetTransform().GetPosition(), Quat::Identity(), 0);
}

}  // namespace Game::Scripts
