#include "game/match/PlayerPossession.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/match/BallGameManager.h"
#include "game/player/Player.h"

namespace Game::Scripts {

namespace {
float PossessionStep() {
    Managers::BallGameManager* manager = Managers::BallGameManager::Instance();
    return manager ? manager->PossessionStep() : PlayerPossession::DEFAULT_POSSESSION_STEP;
}

// Nearest integer, halves to the even neighbour (the default rounding mode), kept inside int.
int RoundHalfToEven(float value) {
    if (!std::isfinite(value)) return 0;
    double rounded = std::nearbyint(double(value));
    constexpr double LIMIT = double(std::numeric_limits<int>::max());
    return int(std::clamp(rounded, -LIMIT, LIMIT));
}
}  // namespace

PlayerPossession::PlayerPossession(Player* player) : _player(player) {}

int PlayerPossession::ReachedMilestone() const {
    float step = PossessionStep();
    // A step of zero or less makes no milestones rather than an endless number.
    return step > 0 ? RoundHalfToEven(_possession / step) : _milestone;
}

void PlayerPossession::AddPossession(float amount) {
    _possession += amount;
    int m = ReachedMilestone();
    if (m > _milestone) OnMilestoneReached.Invoke(*this);
    _milestone = m;
}

}  // namespace Game::Scripts
