#include "game/match/PlayerPossession.h"

#include "game/match/BallGameManager.h"
#include "game/player/Player.h"
#include "platform/runtime/Math.h"

namespace Game::Scripts {

namespace {
float PossessionStep() {
    Managers::BallGameManager* manager = Managers::BallGameManager::Instance();
    return manager ? manager->PossessionStep() : PlayerPossession::DEFAULT_POSSESSION_STEP;
}

}  // namespace

PlayerPossession::PlayerPossession(Player* player) : _player(player) {}

int PlayerPossession::ReachedMilestone() const {
    float step = PossessionStep();
    // A step of zero or less makes no milestones rather than an endless number.
    return step > 0 ? Engine::Mathf::RoundToInt(_possession / step) : _milestone;
}

void PlayerPossession::AddPossession(float amount) {
    _possession += amount;
    int m = ReachedMilestone();
    if (m > _milestone) OnMilestoneReached.Invoke(*this);
    _milestone = m;
}

}  // namespace Game::Scripts
