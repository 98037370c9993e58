#pragma once
// One figure's hold on the ball in the ball mode: seconds of possession and the milestone they
// round to (possession / the mode's step, halves to the even neighbour). Reaching a higher
// milestone notifies once, however many steps one addition jumps over; listeners see the new
// possession and still the previous milestone.

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Notification.h"

namespace Game::Scripts {

class Player;

class PlayerPossession {
public:
    // The step used when the scene holds no ball-mode manager.
    static constexpr float DEFAULT_POSSESSION_STEP = 2;

    explicit PlayerPossession(Player* player);

    // None once the figure's object is gone.
    Player* GetPlayer() const { return _player.Get(); }
    float Possession() const { return _possession; }
    int Milestone() const { return _milestone; }
    // The milestone the current possession rounds to; while OnMilestoneReached runs, the one
    // being reached.
    int ReachedMilestone() const;

    Engine::Notification<PlayerPossession&> OnMilestoneReached;

    void AddPossession(float amount);

private:
    Engine::Ref<Player> _player;
    float _possession = 0;
    int _milestone = 0;
};

}  // namespace Game::Scripts
