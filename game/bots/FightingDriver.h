#pragma once
// Plays a fight: closes in on the nearest living figure, on the side away from the hazard
// nearest to it, and punches it: takes hold of the own fist nearest to it and swings that
// fist through it, so the punch knocks it toward the hazard, then pulls back before its own
// figure follows the punch. Keeps its own figure clear of the hazards like every driver. A
// figure that stands still and lies against the wall by a hazard is punched from beside it, so
// the punch drives it along the wall into the hazard.

#include "game/bots/BotDriver.h"
#include "game/bots/StillWatch.h"

namespace Game::Bots {

class FightingDriver : public BotDriver {
public:
    explicit FightingDriver(const BotSkill& skill);

protected:
    std::optional<Stroke> Decide(const SeenScene& seen) override;
    std::optional<Engine::Vec2> Steer(const SeenScene& seen, Stroke& stroke, float held) override;
    const char* KindName(int kind) const override;

private:
    enum Kind { CLOSE_IN, PUNCH, BACK_OFF };

    // The spot to punch `prey` from: in reach, on the side away from its nearest hazard; for a
    // prey that stands still against the wall there, beside it.
    static Engine::Vec2 StandFor(const SeenScene& seen, const SeenFigure& prey, bool still);
    void Restart() override;

    StillWatch m_still;
    bool m_preyStill = false;  // the current prey stood still when the stroke began
};

}  // namespace Game::Bots
