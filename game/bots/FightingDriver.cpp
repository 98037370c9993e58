#include "game/bots/FightingDriver.h"

#include <iterator>
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/bots/BotMoves.h"

using namespace Engine;

namespace Game::Bots {

namespace {

constexpr float PUNCH_RANGE = 1.6f;         // torso to torso, where a punch is thrown from
constexpr float IN_REACH = 2.4f;            // torso to torso, near enough to punch at once
constexpr float CLOSE_IN_TOLERANCE = 0.8f;
constexpr float CLOSE_IN_SECONDS = 2.5f;
constexpr float CLOSE_IN_SPEED = 4.5f;      // finger speeds, world units a second
constexpr float PUNCH_SPEED = 14.0f;
constexpr float BACK_OFF_SPEED = 8.0f;
constexpr float PUNCH_SECONDS = 0.3f;       // one swing of the fist
constexpr float PUNCH_THROUGH = 0.8f;       // how far beyond the prey's torso the fist aims
constexpr float BACK_OFF_SECONDS = 0.4f;    // pulling back after the swing
constexpr float BACK_OFF = 1.5f;            // how far back the finger pulls
constexpr float STAND_KEEP = 0.6f;          // the least room to the hazards where it stands to punch
// How near the wall the torso may stand to punch (the own limbs may touch the wall: it does not hurt).
constexpr float BESIDE_WALL = 0.5f;
// Spots round a still prey tried when the one straight away from the hazard is out of reach, how
// far from it (still in reach), and how much of the punch must at least go toward the hazard (the
// cosine of the angle off the straight way).
constexpr int STAND_TRIES = 24;
constexpr float STAND_FAR = 2.1f;
constexpr float STAND_ALIGN = 0.2f;
// How long after a punch a move of the prey is taken for the punch's (and not its player's).
constexpr float PUNCH_KNOCKS = 1.5f;
constexpr float GO_ROUND = 1.3f;            // how wide to pass the prey on the way to the spot
constexpr float PUNCH_KEEP = 0.8f;          // the own figure's room to the hazards that ends a swing
// The room to the hazards the fist's aim keeps: a swing stops short of a hazard beyond the prey,
// so the prey flies on into it while the own figure, following the fist, does not.
constexpr float FIST_KEEP = 0.0f;

const Vec2* NearestTo(const std::vector<Vec2>& points, Vec2 to) {
    const Vec2* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const Vec2& p : points) {
        float d = (p - to).SqrLength();
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    return best;
}

}  // namespace

// Face to face the figures are near each other all the time: only the moves soon after a punch
// count as the own figure's.
FightingDriver::FightingDriver(const BotSkill& skill) : BotDriver(skill), m_still(0, PUNCH_KNOCKS) {}

Vec2 FightingDriver::StandFor(const SeenScene& seen, const SeenFigure& prey, bool still) {
    Vec2 me = seen.own->middle;
    Vec2 from = (me - prey.middle).Normalized();
    if (const SeenHazard* hazard = Moves::NearestHazard(seen, prey.middle)) {
        // Straight away from the hazard; where that spot lies in the wall or near the hazard (a
        // prey lodged between them) and the prey stands still, the spot round it whose punch
        // still drives it most toward the hazard, along the wall. A moving prey would be gone
        // from beside the wall before the own figure got round it.
        Vec2 away = (prey.middle - hazard->position).Normalized();
        std::optional<Vec2> best;
        float bestAlign = STAND_ALIGN;
        int tries = still ? STAND_TRIES : 1;
        for (float range : {PUNCH_RANGE, STAND_FAR}) {
            for (int i = 0; i < tries && away.SqrLength() > 0; ++i) {
                float angle = float(i) * 2 * PI / float(STAND_TRIES);
                Vec2 side{away.x * std::cos(angle) - away.y * std::sin(angle),
                          away.x * std::sin(angle) + away.y * std::cos(angle)};
                Vec2 stand = prey.middle + side * range;
                float align = Vec2::Dot(side, away);
                if (align <= bestAlign || !Moves::InsideArena(seen, stand, BESIDE_WALL) ||
                    Moves::HazardGap(seen, stand) < STAND_KEEP)
                    continue;
                bestAlign = align;
                best = stand;
            }
            if (best) return *best;
        }
    }
    if (from.SqrLength() == 0) from = {1, 0};
    return Moves::AwayFromHazards(seen, Moves::IntoArena(seen, prey.middle + from * PUNCH_RANGE, Moves::FIGURE_REACH),
                                  STAND_KEEP);
}

std::optional<BotDriver::Stroke> FightingDriver::Decide(const SeenScene& seen) {
    Vec2 me = seen.own->middle;
    m_still.Watch(seen);
    const SeenFigure* prey = seen.NearestOther(me);
    if (!prey) return Wander(seen);
    m_preyStill = m_still.Still(seen, prey->view);
    Vec2 stand = StandFor(seen, *prey, m_preyStill);
    bool inReach = Vec2::Distance(me, prey->middle) < IN_REACH;
    if (!inReach && Vec2::Distance(me, stand) > CLOSE_IN_TOLERANCE) {
        Stroke closeIn{me, CLOSE_IN_SECONDS, CLOSE_IN_SPEED, CLOSE_IN, stand, prey->view};
        // The way there keeps the room the spot has, even for a wary finger (it would stop
        // short of the spot for ever).
        closeIn.keep = STAND_KEEP;
        if (Skill().Care > 1) closeIn.keep = std::min(STAND_KEEP, Moves::HazardGap(seen, stand) / Skill().Care);
        return closeIn;
    }
    const Vec2* fist = NearestTo(seen.own->fists, prey->middle);
    // Without fists left, the torso rams it.
    Vec2 grab = fist ? *fist : me;
    Stroke punch{grab, PUNCH_SECONDS + BACK_OFF_SECONDS, PUNCH_SPEED, PUNCH, grab, prey->view};
    // The swing may pass as near a hazard as the prey stands: the fist reaches the prey, and
    // the punch knocks it on into the hazard.
    punch.keep = PUNCH_KEEP / 2;
    m_still.Struck(prey->view, seen.time);
    return punch;
}

void FightingDriver::Restart() {
    m_still.Forget();
    m_preyStill = false;
}

std::optional<Vec2> FightingDriver::Steer(const SeenScene& seen, Stroke& stroke, float held) {
    Vec2 me = seen.own->middle;
    if (stroke.kind == BACK_OFF) return stroke.goal;
    const SeenFigure* prey = seen.Other(stroke.target);
    if (!prey || !prey->alive) return std::nullopt;
    if (stroke.kind == CLOSE_IN) {
        if (Vec2::Distance(me, prey->middle) < IN_REACH) return std::nullopt;
        Vec2 stand = StandFor(seen, *prey, m_preyStill);
        if (Vec2::Distance(me, stand) < CLOSE_IN_TOLERANCE) return std::nullopt;
        return Toward(seen, Moves::Around(me, stand, prey->middle, GO_ROUND), 0);
    }
    // The swing: from where the fist was taken, through the prey's torso and a little on.
    Vec2 swing = (prey->middle - stroke.goal).Normalized();
    if (held < PUNCH_SECONDS && Moves::HazardGap(seen, me) >= PUNCH_KEEP)
        return Moves::StopShort(seen, stroke.goal, prey->middle + swing * PUNCH_THROUGH, FIST_KEEP);
    // The figure follows its fist: pull it back before letting go.
    stroke.kind = BACK_OFF;
    stroke.goal = Moves::AwayFromHazards(seen, me - swing * BACK_OFF, KEEP_CLEAR);
    stroke.speed = BACK_OFF_SPEED;
    return stroke.goal;
}

const char* FightingDriver::KindName(int kind) const {
    static constexpr const char* NAMES[] = {"close in on", "punch", "back off from"};
    static_assert(std::size(NAMES) == BACK_OFF + 1, "a name for every kind");
    return kind >= 0 && size_t(kind) < std::size(NAMES) ? NAMES[kind] : "play";
}

}  // namespace Game::Bots
