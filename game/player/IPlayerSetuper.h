#pragma once
// A per-mode setup step of a figure. The match's PvP manager calls Setup() of every component
// on a newly registered player's root object that implements it, in component order, on every
// participant.

namespace Game::Scripts::AdditionalPlayerSetup {

class IPlayerSetuper {
public:
    virtual ~IPlayerSetuper() = default;
    virtual void Setup() = 0;
};

}  // namespace Game::Scripts::AdditionalPlayerSetup
