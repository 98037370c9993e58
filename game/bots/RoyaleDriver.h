#pragma once
// Plays a battle royale to win: keeps its own figure clear of the hazards and rams the other
// figures so that they fly into the hazards. It picks a prey (near, near a hazard, with few
// limbs left, not just hit: a figure that just lost a limb cannot lose another for a while),
// moves round behind it (on the side away from the hazard), then drives through it toward the
// hazard, and pulls back before its own limbs come near. It grows bolder as the match goes on
// and as the others fall: faster rams, closer to the hazards. A prey that slipped away from
// several rams in a row is left alone for a while, so two drivers do not push each other for
// ever, unless it is the last one left: that one is pressed until it falls. A figure that
// stands still is an easy target: it is hunted first and never left alone, and the shoves at it
// stop short of the hazard, since a prey that does not dodge flies on into it by itself.
// In practice (no one else in the room) it plays around the arena, and pushes the ball about
// when the scene has one: from behind it, toward a random spot of the arena, so a ball by
// the wall comes away from it.

#include <map>

#include "game/bots/BotDriver.h"
#include "game/bots/StillWatch.h"

namespace Game::Bots {

class RoyaleDriver : public BotDriver {
public:
    RoyaleDriver(bool practice, const BotSkill& skill);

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
    // What the driver keeps of another figure: its limbs at the last look, when it last lost
    // one, and how many rams in a row it slipped away from.
    struct PreyNote {
        int limbs = 0;
        float hitAt = -1000;
        int missed = 0;
        float sparedUntil = -1000;
    };

    static Plan PlanFor(const SeenScene& seen, const SeenFigure& prey);
    // A hazard that lies beyond `prey` as the own figure stands, near enough to ram it into
    // from here; none when there is no such hazard or the prey is too far.
    static std::optional<Engine::Vec2> HazardBeyond(const SeenScene& seen, const SeenFigure& prey);
    // The shove's aim; when the shove is done it turns into the back-off.
    std::optional<Engine::Vec2> SteerShove(const SeenScene& seen, Stroke& stroke, float held);
    // Practice with the ball: round behind it, then push it toward a spot of the arena.
    std::optional<Stroke> Kick(const SeenScene& seen);
    void Restart() override;

    // 0 at the start of play, up to 1 as the match goes on and the others fall (times the skill's):
    // how fast and far it rams.
    float Daring(const SeenScene& seen) const;
    // How near the hazards it lets its own figure come: as daring.
    float Boldness(const SeenScene& seen) const override;
    // Notes the limbs the others lost since the last look, and whether they stand still.
    void Watch(const SeenScene& seen);
    // The figure to ram next, or none.
    const SeenFigure* ChoosePrey(const SeenScene& seen);
    // A ram at `prey` ended: it lost a limb since the ram began, or it slipped away.
    void RamEnded(const SeenScene& seen, int prey, float began);

    bool m_practice;
    std::optional<Engine::Vec2> m_kickTo;  // where the ball is pushed to
    std::optional<float> m_playSince;      // the time of the first look at the own figure
    int m_othersAtStart = 0;
    int m_prey = 0;                        // the view id of the current prey
    int m_shoveLimbs = 0;                  // the prey's limbs when the current shove began
    bool m_shoveStill = false;             // the prey stood still when the current shove began
    std::map<int, PreyNote> m_notes;       // by view id
    StillWatch m_still;                    // a figure that stands still: hunted first, never spared
};

}  // namespace Game::Bots
