#pragma once
// Plays the ball: chases the ball and touches it until the ball shows the own colour (the
// own figure holds it), then shields it: keeps the own figure between the ball and the nearest
// other figure, and goes back for the ball as soon as it shows another colour. Keeps its own
// figure clear of the hazards like every driver, and leaves a ball lying by a hazard alone.

#include "game/bots/BotDriver.h"

namespace Game::Bots {

class BallDriver : public BotDriver {
public:
    using BotDriver::BotDriver;

protected:
    std::optional<Stroke> Decide(const SeenScene& seen) override;
    std::optional<Engine::Vec2> Steer(const SeenScene& seen, Stroke& stroke, float held) override;
    const char* KindName(int kind) const override;

private:
    enum Kind { CHASE, SHIELD, STAY };

    // Where the ball will be a moment after the look at `seen`, from its seen motion.
    Engine::Vec2 Lead(const SeenScene& seen) const;
    // The shielding spot: beside the ball on the side of the nearest other figure, or, with
    // nobody near, where the own figure already stands by the ball.
    static Engine::Vec2 ShieldSpot(const SeenScene& seen);
};

}  // namespace Game::Bots
