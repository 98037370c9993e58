#pragma once
// One per-mode setup step of a figure: the match manager runs every step on a player's root
// object, on every participant, when it registers the player.

namespace Game::Scripts::AdditionalPlayerSetup {

class IPlayerSetuper {
public:
    virtual ~IPlayerSetuper() = default;
    virtual void Setup() = 0;
};

}  // namespace Game::Scripts::AdditionalPlayerSetup
