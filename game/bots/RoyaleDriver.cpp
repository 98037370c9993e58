#include "game/bots/RoyaleDriver.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "game/bots/BotMoves.h"

using namespace Engine;

namespace Game::Bots {

namespace {

constexpr float BEHIND = 1.8f;              // torso to torso, behind the prey, where a shove starts
constexpr float APPROACH_TOLERANCE = 1.0f;  // near enough to the spot behind the prey
constexpr float BEHIND_KEEP = 0.6f;         // the least room to the hazards at that spot
constexpr float APPROACH_SECONDS = 2.5f;
constexpr float APPROACH_SPEED = 7.0f;      // finger speeds, world units a second
constexpr float KICK_SPEED = 5.0f;
constexpr float SHOVE_SECONDS = 1.2f;
constexpr float BACK_OFF_SECONDS = 0.5f;    // pulling back after a shove, against its motion
constexpr float BACK_OFF = 2.0f;            // how far back the finger pulls
// The shove, timid (at the start of play) and bold (late in the match, or with few left): how
// fast the finger drives through the prey, how far beyond it the pointer aims, and the room to
// the hazards the finger keeps (the prey in front reaches the hazard while the own limbs still
// have this much).
constexpr float SHOVE_SPEED = 14.0f;
constexpr float BOLD_SHOVE_SPEED = 24.0f;
constexpr float SHOVE_THROUGH = 2.5f;
constexpr float BOLD_SHOVE_THROUGH = 4.0f;
constexpr float SHOVE_KEEP = 0.5f;
constexpr float BOLD_SHOVE_KEEP = 0.3f;
// The shove has driven the prey home when its torso is this near the hazard's reach.
constexpr float SHOVE_HOME = 0.3f;
// A shove at a figure that stands still stops short: the finger goes no nearer the hazard than
// this many times the shove's room, so the prey flies on into the hazard and the own figure does
// not follow it. A moving figure is rammed through, or it slips away.
constexpr float STOP_SHORT = 2.0f;
// Ramming straight on from where the own figure is: when the prey is at most this far, and a
// hazard lies beyond it, this near the line from the own torso through the prey (the cosine of
// the angle at the prey) and at most this far from it.
constexpr float RAM_FROM = 7.0f;
constexpr float RAM_ALIGN = 0.6f;
constexpr float RAM_HAZARD_WITHIN = 8.0f;
// Seconds of play until fully bold, whoever is left.
constexpr float BOLD_AFTER = 5.0f;
// A figure that lost a limb this recently cannot lose another yet: ram someone else.
constexpr float JUST_HIT = 3.0f;
// Choosing the prey: the distance to it counts, and so do its own room to the hazards and its
// limbs left (world units per limb); the current prey is kept unless another is clearly better.
constexpr float PREY_GAP_WEIGHT = 1.0f;
constexpr float PREY_LIMB_WEIGHT = 0.5f;
constexpr float PREY_KEEP_BONUS = 2.0f;
// Face to face, a figure that moves with the own figure this near, or this soon after a shove
// at it, was knocked rather than moved by its player.
constexpr float KNOCKED_WITHIN = 3.5f;
constexpr float KNOCKED_SECONDS = 3.0f;
// Strokes at one prey without knocking a limb off it before it is left alone, and for how long.
constexpr int MISSES_TO_SPARE = 5;
constexpr float SPARE_SECONDS = 6.0f;
constexpr float GO_ROUND = 1.5f;            // how wide to pass the prey on the way behind it
constexpr float KICK_SECONDS = 1.0f;
constexpr float KICK_BEHIND = 1.2f;         // torso to ball, where a kick starts
constexpr float KICK_THROUGH = 1.5f;        // how far beyond the ball the pointer aims
constexpr float KICK_GONE = 2.5f;           // the ball this far from the torso: it has been kicked
constexpr float KICK_ARRIVED = 1.5f;        // the ball this near its spot: pick another

}  // namespace

RoyaleDriver::RoyaleDriver(bool practice, const BotSkill& skill)
    : BotDriver(skill), m_practice(practice), m_still(KNOCKED_WITHIN, KNOCKED_SECONDS) {}

RoyaleDriver::Plan RoyaleDriver::PlanFor(const SeenScene& seen, const SeenFigure& prey) {
    // The hazard that takes the shortest push and leaves a safe spot behind the prey.
    Plan best{};
    float bestDistance = std::numeric_limits<float>::max();
    for (const SeenHazard& hazard : seen.hazards) {
        Vec2 push = (hazard.position - prey.middle).Normalized();
        if (push.SqrLength() == 0) continue;
        Vec2 behind = prey.middle - push * BEHIND;
        if (!Moves::InsideArena(seen, behind, Moves::FIGURE_REACH)) continue;
        if (Moves::HazardGap(seen, behind) < BEHIND_KEEP) continue;
        float distance = Vec2::Distance(hazard.position, prey.middle) - hazard.reach;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = {push, behind, hazard.position};
        }
    }
    if (bestDistance < std::numeric_limits<float>::max()) return best;
    // No hazard to push toward from a safe spot: push it toward the arena's middle, past the
    // hazards.
    Vec2 middle = seen.arena ? seen.arena->centre : Vec2{};
    Vec2 push = (middle - prey.middle).Normalized();
    if (push.SqrLength() == 0) push = {1, 0};
    Vec2 behind = Moves::AwayFromHazards(seen, Moves::IntoArena(seen, prey.middle - push * BEHIND, Moves::FIGURE_REACH),
                                         BEHIND_KEEP);
    return {push, behind, middle};
}

std::optional<Vec2> RoyaleDriver::HazardBeyond(const SeenScene& seen, const SeenFigure& prey) {
    Vec2 line = prey.middle - seen.own->middle;
    if (line.Length() > RAM_FROM || line.SqrLength() == 0) return std::nullopt;
    Vec2 along = line.Normalized();
    std::optional<Vec2> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (const SeenHazard& hazard : seen.hazards) {
        Vec2 toHazard = hazard.position - prey.middle;
        float distance = toHazard.Length() - hazard.reach;
        if (distance > RAM_HAZARD_WITHIN || Vec2::Dot(toHazard.Normalized(), along) < RAM_ALIGN) continue;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = hazard.position;
        }
    }
    return best;
}

std::optional<BotDriver::Stroke> RoyaleDriver::Kick(const SeenScene& seen) {
    if (!seen.ball || Moves::HazardGap(seen, seen.ball->position) < KEEP_CLEAR) return std::nullopt;
    Vec2 me = seen.own->middle;
    Vec2 ball = seen.ball->position;
    if (!m_kickTo || Vec2::Distance(*m_kickTo, ball) < KICK_ARRIVED) m_kickTo = Wander(seen).goal;
    Vec2 along = (*m_kickTo - ball).Normalized();
    if (along.SqrLength() == 0) along = {1, 0};
    Vec2 behind = Moves::IntoArena(seen, ball - along * KICK_BEHIND, Moves::FIGURE_REACH);
    if (Vec2::Distance(me, behind) > APPROACH_TOLERANCE)
        return Stroke{me, APPROACH_SECONDS, APPROACH_SPEED, BEHIND_BALL, behind};
    return Stroke{me, KICK_SECONDS, KICK_SPEED, KICK, *m_kickTo};
}

void RoyaleDriver::Restart() {
    m_kickTo.reset();
    m_playSince.reset();
    m_othersAtStart = 0;
    m_prey = 0;
    m_notes.clear();
    m_still.Forget();
}

float RoyaleDriver::Boldness(const SeenScene& seen) const { return Daring(seen); }

float RoyaleDriver::Daring(const SeenScene& seen) const {
    // Alone (practice, or a room still filling) there is nothing to be bold for.
    if (m_othersAtStart == 0) return 0;
    float played = m_playSince ? (seen.time - *m_playSince) / BOLD_AFTER : 0;
    int alive = 0;
    for (const SeenFigure& figure : seen.others) alive += figure.alive;
    float fallen = m_othersAtStart > 1 ? float(m_othersAtStart - alive) / float(m_othersAtStart - 1) : 0;
    return std::clamp(std::max(played, fallen), 0.0f, 1.0f) * Skill().Boldness;
}

void RoyaleDriver::Watch(const SeenScene& seen) {
    for (const SeenFigure& figure : seen.others) {
        auto [it, added] = m_notes.try_emplace(figure.view);
        PreyNote& note = it->second;
        if (added) note.limbs = figure.limbs;
        if (!added && figure.limbs < note.limbs) {
            note.hitAt = seen.time;
            note.missed = 0;
        }
        note.limbs = figure.limbs;
    }
    m_still.Watch(seen);
}

const SeenFigure* RoyaleDriver::ChoosePrey(const SeenScene& seen) {
    Vec2 me = seen.own->middle;
    // The stroke before this one was at the current prey: a miss unless a limb came off since.
    if (m_prey) {
        PreyNote& note = m_notes[m_prey];
        if (seen.time - note.hitAt > JUST_HIT && ++note.missed >= MISSES_TO_SPARE && !m_still.Still(seen, m_prey)) {
            note.missed = 0;
            note.sparedUntil = seen.time + SPARE_SECONDS;
        }
    }
    const SeenFigure* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    // Two passes: the figures worth ramming now; when there are none, any living one.
    for (int pass = 0; pass < 2 && !best; ++pass) {
        for (const SeenFigure& figure : seen.others) {
            if (!figure.alive) continue;
            const PreyNote& note = m_notes[figure.view];
            bool still = m_still.Still(seen, figure.view);
            if (pass == 0 && (seen.time - note.hitAt < JUST_HIT || (seen.time < note.sparedUntil && !still))) continue;
            float score = Vec2::Distance(me, figure.middle) +
                          PREY_GAP_WEIGHT * std::max(0.0f, Moves::HazardGap(seen, figure.middle)) +
                          PREY_LIMB_WEIGHT * float(figure.limbs);
            if (figure.view == m_prey) score -= PREY_KEEP_BONUS;
            if (still) score -= Skill().Hunt;
            if (score < bestScore) {
                bestScore = score;
                best = &figure;
            }
        }
    }
    m_prey = best ? best->view : 0;
    return best;
}

std::optional<BotDriver::Stroke> RoyaleDriver::Decide(const SeenScene& seen) {
    Vec2 me = seen.own->middle;
    if (!m_playSince) m_playSince = seen.time;
    int others = 0;
    for (const SeenFigure& figure : seen.others) others += figure.alive;
    m_othersAtStart = std::max(m_othersAtStart, others);
    Watch(seen);
    const SeenFigure* prey = ChoosePrey(seen);
    if (!prey) {
        if (m_practice)
            if (auto kick = Kick(seen)) return kick;
        return Wander(seen);
    }
    Plan plan = PlanFor(seen, *prey);
    if (std::optional<Vec2> beyond = HazardBeyond(seen, *prey)) plan.hazard = *beyond;
    else if (Vec2::Distance(me, plan.behind) > APPROACH_TOLERANCE) {
        Stroke approach{me, APPROACH_SECONDS, APPROACH_SPEED, APPROACH, plan.behind, prey->view};
        approach.keep = BEHIND_KEEP;  // the way there keeps the room the spot has
        return approach;
    }
    // A prey with no hazard to push it toward from here (pinned against the wall, say): ram
    // it straight on from where the own figure stands, so that it comes away from there.
    if (Vec2::Dot(prey->middle - me, plan.hazard - prey->middle) <= 0 && prey->middle != me)
        plan.hazard = prey->middle + (prey->middle - me).Normalized() * RAM_FROM;
    float bold = Boldness(seen);
    Stroke shove{me, SHOVE_SECONDS, SHOVE_SPEED + (BOLD_SHOVE_SPEED - SHOVE_SPEED) * bold, SHOVE, plan.hazard,
                 prey->view};
    shove.keep = SHOVE_KEEP + (BOLD_SHOVE_KEEP - SHOVE_KEEP) * bold;
    m_shoveLimbs = prey->limbs;
    m_still.Struck(prey->view, seen.time);
    m_shoveStill = m_still.Still(seen, prey->view);
    return shove;
}

std::optional<Vec2> RoyaleDriver::Steer(const SeenScene& seen, Stroke& stroke, float held) {
    Vec2 me = seen.own->middle;
    switch (stroke.kind) {
        case APPROACH: {
            const SeenFigure* prey = seen.Other(stroke.target);
            if (!prey || !prey->alive) return std::nullopt;
            Vec2 behind = PlanFor(seen, *prey).behind;
            if (Vec2::Distance(me, behind) < APPROACH_TOLERANCE) return std::nullopt;
            // Round the prey, not through it: a bump from the wrong side pushes it away. The way
            // round keeps the room to the hazards (a point beside the prey may lie near one, and
            // a finger heading for a point it may not reach stands still).
            Vec2 round = Moves::Around(me, behind, prey->middle, GO_ROUND);
            return Toward(seen, Moves::AwayFromHazards(seen, round, stroke.keep), 0);
        }
        case SHOVE:
            return SteerShove(seen, stroke, held);
        case BACK_OFF:
            return stroke.goal;
        case BEHIND_BALL: {
            if (!seen.ball) return std::nullopt;
            // Round the ball, not into it.
            std::optional<Vec2> behind = Toward(seen, stroke.goal, APPROACH_TOLERANCE);
            return behind ? std::optional(Moves::Around(me, *behind, seen.ball->position, KICK_BEHIND)) : std::nullopt;
        }
        case KICK: {
            if (!seen.ball || Vec2::Distance(me, seen.ball->position) > KICK_GONE) return std::nullopt;
            return seen.ball->position + (stroke.goal - seen.ball->position).Normalized() * KICK_THROUGH;
        }
        default:
            return std::nullopt;
    }
}

std::optional<Vec2> RoyaleDriver::SteerShove(const SeenScene& seen, Stroke& stroke, float held) {
    Vec2 me = seen.own->middle;
    const SeenFigure* prey = seen.Other(stroke.target);
    Vec2 push = prey ? (stroke.goal - prey->middle).Normalized() : Vec2{};
    // Done: the prey is gone, lost a limb, or is in the hazard up to its torso (a figure whose
    // limbs only could reach the hazard mostly lies just outside it), slipped aside (the own
    // figure is past it), or the own limbs have come as near as the shove allows.
    bool done = !prey || !prey->alive || push.SqrLength() == 0 || prey->limbs < m_shoveLimbs ||
                Moves::HazardGap(seen, prey->middle) < SHOVE_HOME - Moves::FIGURE_REACH ||
                Vec2::Dot(prey->middle - me, push) < 0 || Moves::HazardGap(seen, me) < stroke.keep;
    float bold = Boldness(seen);
    if (!done) {
        Vec2 aim = prey->middle + push * (SHOVE_THROUGH + (BOLD_SHOVE_THROUGH - SHOVE_THROUGH) * bold);
        return m_shoveStill ? Moves::StopShort(seen, me, aim, stroke.keep * STOP_SHORT) : aim;
    }
    // The figure still runs on toward the hazard: pull it back before letting go.
    Vec2 away = (me - stroke.goal).Normalized();
    stroke.kind = BACK_OFF;
    stroke.goal = Moves::AwayFromHazards(seen, me + away * BACK_OFF, KEEP_CLEAR);
    stroke.seconds = held + BACK_OFF_SECONDS;
    stroke.keep = 0;
    return stroke.goal;
}

const char* RoyaleDriver::KindName(int kind) const {
    static constexpr const char* NAMES[] = {"approach", "shove", "back off from", "go behind the ball at",
                                            "kick the ball to"};
    static_assert(std::size(NAMES) == KICK + 1, "a name for every kind");
    return kind >= 0 && size_t(kind) < std::size(NAMES) ? NAMES[kind] : "play";
}

}  // namespace Game::Bots
