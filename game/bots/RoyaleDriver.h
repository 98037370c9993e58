#pragma once
// Plays a battle royale: keeps its own figure clear of the hazards and rams the other figures
// so that they fly into the hazards. It picks the nearest living figure and the hazard nearest
// to it, moves round behind that figure (on the side away from the hazard), then drives
// through it toward the hazard, and pulls back before its own limbs come near.
// In practice (no one else in the room) it plays around the arena, and pushes the ball about
// when the scene has one: from behind it, toward a random spot of the arena, so a ball by
// the wall comes away from it.

#include "game/bots/BotDriver.h"

namespace Game::Bots {

class RoyaleDriver : public BotDriver {
public:
    explicit RoyaleDriver(bool practice) : m_practice(practice) {}

protected:
    std::optional<Stroke> Decide(const SeenScene& seen) override;
    std::optional<Engine::Vec2> Steer(const SeenScene& seen, Stroke& stroke, float held) override;
    const char* KindName(int kind) const override;

private:
    enum Kind { APPROACH, SHOVE, BACK_OFF, BEHIND_BALL, KICK };

    // Where to push `prey` (toward its best hazard) and where to stand for it.
    struct Plan {
        Engine::Vec2 push;    // unit direction from the prey toward the hazard
        Engine::Vec2 behind;  // the spot behind the prey to start the shove from
        Engine::Vec2 hazard;  // the hazard's middle
    };
    static Plan PlanFor(const SeenScene& seen, const SeenFigure& prey);
    // The shove's aim; when the shove is done it turns into the back-off.
    static std::optional<Engine::Vec2> SteerShove(const SeenScene& seen, Stroke& stroke, float held);
    // Practice with the ball: round behind it, then push it toward a spot of the arena.
    std::optional<Stroke> Kick(const SeenScene& seen);
    void Restart() override { m_kickTo.reset(); }

    bool m_practice;
    std::optional<Engine::Vec2> m_kickTo;  // where the ball is pushed to
};

}  // namespace Game::Bots
