#include "game/bots/BallDriver.h"

#include <iterator>

#include "game/bots/BotMoves.h"

using namespace Engine;

namespace Game::Bots {

namespace {

constexpr float LEAD_SECONDS = 0.3f;       // how far ahead the chase aims along the ball's motion
constexpr float MOTION_SPAN = 0.1f;        // seconds between the two looks that give the motion
constexpr float CHASE_SECONDS = 2.0f;
constexpr float CHASE_SPEED = 5.0f;        // finger speeds, world units a second
constexpr float MOVE_SPEED = 3.5f;
constexpr float CHASE_THROUGH = 1.0f;      // how far beyond the ball the pointer aims
constexpr float SHIELD_GAP = 1.4f;         // ball to own torso while shielding
constexpr float SHIELD_TOLERANCE = 0.6f;
constexpr float SHIELD_SECONDS = 1.5f;
constexpr float THREAT = 7.0f;             // another figure this near the ball is shielded against
constexpr float STAY_NEAR = 2.5f;          // with no threat: how far from the ball the figure may be

}  // namespace

Vec2 BallDriver::Lead(const SeenScene& seen) const {
    Vec2 ball = seen.ball->position;
    std::optional<Vec2> motion = Sight().BallVelocity(seen.time, MOTION_SPAN);
    Vec2 ahead = motion ? ball + *motion * LEAD_SECONDS : ball;
    return Moves::IntoArena(seen, ahead, 0.3f);
}

Vec2 BallDriver::ShieldSpot(const SeenScene& seen) {
    Vec2 ball = seen.ball->position;
    const SeenFigure* rival = seen.NearestOther(ball);
    Vec2 side = rival && Vec2::Distance(rival->middle, ball) < THREAT ? rival->middle - ball : seen.own->middle - ball;
    Vec2 direction = side.Normalized();
    if (direction.SqrLength() == 0) direction = {1, 0};
    return Moves::AwayFromHazards(seen, Moves::IntoArena(seen, ball + direction * SHIELD_GAP, Moves::FIGURE_REACH),
                                  KEEP_CLEAR);
}

std::optional<BotDriver::Stroke> BallDriver::Decide(const SeenScene& seen) {
    if (!seen.ball) return Wander(seen);
    Vec2 me = seen.own->middle;
    Vec2 ball = seen.ball->position;
    if (!seen.Holding()) {
        // A ball by a hazard is not worth the limbs; wait nearby for it to come out.
        if (Moves::HazardGap(seen, ball) < KEEP_CLEAR) {
            Vec2 wait = Moves::AwayFromHazards(seen, ball, KEEP_CLEAR + 0.5f);
            if (Vec2::Distance(me, wait) < STAY_NEAR) return std::nullopt;
            return Stroke{me, SHIELD_SECONDS, MOVE_SPEED, STAY, wait};
        }
        return Stroke{me, CHASE_SECONDS, CHASE_SPEED, CHASE, ball};
    }
    Vec2 spot = ShieldSpot(seen);
    const SeenFigure* rival = seen.NearestOther(ball);
    bool threatened = rival && Vec2::Distance(rival->middle, ball) < THREAT;
    if (!threatened && Vec2::Distance(me, ball) < STAY_NEAR) return std::nullopt;
    if (Vec2::Distance(me, spot) < SHIELD_TOLERANCE) return std::nullopt;
    return Stroke{me, SHIELD_SECONDS, MOVE_SPEED, SHIELD, spot};
}

std::optional<Vec2> BallDriver::Steer(const SeenScene& seen, Stroke& stroke, float) {
    if (!seen.ball) return std::nullopt;
    Vec2 me = seen.own->middle;
    switch (stroke.kind) {
        case CHASE: {
            if (seen.Holding() || Moves::HazardGap(seen, seen.ball->position) < KEEP_CLEAR) return std::nullopt;
            Vec2 lead = Lead(seen);
            return Toward(seen, lead + (lead - me).Normalized() * CHASE_THROUGH, 0);
        }
        case SHIELD: {
            if (!seen.Holding()) return std::nullopt;
            // Round the ball to the spot: walking through it would knock it toward the rival.
            Vec2 spot = ShieldSpot(seen);
            if (Vec2::Distance(me, spot) < SHIELD_TOLERANCE) return std::nullopt;
            return Toward(seen, Moves::Around(me, spot, seen.ball->position, SHIELD_GAP * 0.8f), 0);
        }
        case STAY:
            return Toward(seen, stroke.goal, SHIELD_TOLERANCE);
        default:
            return std::nullopt;
    }
}

const char* BallDriver::KindName(int kind) const {
    static constexpr const char* NAMES[] = {"chase", "shield from", "stay by"};
    static_assert(std::size(NAMES) == STAY + 1, "a name for every kind");
    return kind >= 0 && size_t(kind) < std::size(NAMES) ? NAMES[kind] : "play";
}

}  // namespace Game::Bots
