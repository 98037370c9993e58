#include "game/bots/StillWatch.h"

using namespace Engine;

namespace Game::Bots {

namespace {

// A figure whose torso stays this near one spot this long stands still.
constexpr float STILL_WITHIN = 1.0f;
constexpr float STILL_SECONDS = 3.0f;
// A figure that moves this soon after it lost a limb was knocked rather than moved by its player.
constexpr float KNOCKED_SECONDS = 3.0f;

}  // namespace

bool StillWatch::Knocked(const SeenScene& seen, const SeenFigure& figure, const Rest& rest) const {
    if (seen.time - rest.hitAt < KNOCKED_SECONDS) return true;
    // Among several, any of the others may have moved it; face to face, only the own figure.
    int alive = 0;
    for (const SeenFigure& other : seen.others) alive += other.alive;
    return alive == 1 && (Vec2::Distance(seen.own->middle, figure.middle) < m_nearWithin ||
                          seen.time - rest.struckAt < m_struckSeconds);
}

void StillWatch::Watch(const SeenScene& seen) {
    for (const SeenFigure& figure : seen.others) {
        auto [it, added] = m_rests.try_emplace(figure.view);
        Rest& rest = it->second;
        if (!added && figure.limbs < rest.limbs) rest.hitAt = seen.time;
        if (added || Vec2::Distance(figure.middle, rest.at) > STILL_WITHIN) {
            if (added || !Knocked(seen, figure, rest)) rest.since = seen.time;
            rest.at = figure.middle;
        }
        rest.limbs = figure.limbs;
    }
}

void StillWatch::Struck(int view, float time) { m_rests[view].struckAt = time; }

bool StillWatch::Still(const SeenScene& seen, int view) const {
    auto it = m_rests.find(view);
    float since = it == m_rests.end() ? 0 : it->second.since;
    return seen.time - since >= STILL_SECONDS;
}

}  // namespace Game::Bots
