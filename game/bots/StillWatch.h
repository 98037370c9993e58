#pragma once
// Which of the other figures stand still: a figure whose torso stays near one spot for a while
// is an easy target (its player is away, or new to the game). In a duel, moves that the own
// figure's strokes may have caused (it is near, or struck at the figure a moment ago) do not
// count, nor do moves just after the figure lost a limb: they say nothing about how its player
// plays.

#include <map>

#include "game/bots/BotSight.h"

namespace Game::Bots {

class StillWatch {
public:
    // Face to face, a move of the other figure counts as knocked by the own figure with the own
    // figure within `nearWithin` of it (0: never), or within `struckSeconds` of a stroke at it.
    StillWatch(float nearWithin, float struckSeconds) : m_nearWithin(nearWithin), m_struckSeconds(struckSeconds) {}

    // Notes where every other figure is in this look.
    void Watch(const SeenScene& seen);
    // The own figure began a stroke at the figure `view` now.
    void Struck(int view, float time);
    // Whether the figure `view` has hardly moved for a while, as of `seen`.
    bool Still(const SeenScene& seen, int view) const;
    void Forget() { m_rests.clear(); }

private:
    struct Rest {
        int limbs = 0;
        float hitAt = -1000;     // when it last lost a limb
        float struckAt = -1000;  // when the own figure last struck at it
        Engine::Vec2 at;         // where it was when it last moved off
        float since = 0;         // since when it has stayed near there
    };
    // Whether `figure`, seen moving, may have been knocked rather than moved by its player.
    bool Knocked(const SeenScene& seen, const SeenFigure& figure, const Rest& rest) const;

    float m_nearWithin;
    float m_struckSeconds;
    std::map<int, Rest> m_rests;  // by view id
};

}  // namespace Game::Bots
