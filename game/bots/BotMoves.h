#pragma once
// Geometry the drivers share for moving a figure about a scene as seen: how close a point is
// to the hazards, where the arena's wall is, and the next safe point on the way to a goal.

#include "game/bots/BotSight.h"

namespace Game::Bots::Moves {

// How far a figure's limbs reach from its torso.
inline constexpr float FIGURE_REACH = 1.3f;

// The gap between a figure whose torso is at `point` and the nearest hazard's reach
// (negative: touching); a large number without hazards.
float HazardGap(const SeenScene& seen, Engine::Vec2 point);
// The hazard whose reach is nearest to `point`, or none.
const SeenHazard* NearestHazard(const SeenScene& seen, Engine::Vec2 point);

// Whether `point` lies inside the arena's wall by at least `margin` (always without a wall).
bool InsideArena(const SeenScene& seen, Engine::Vec2 point, float margin);
// `point`, or the nearest point toward the arena's middle that lies `margin` inside the wall.
Engine::Vec2 IntoArena(const SeenScene& seen, Engine::Vec2 point, float margin);

// `point`, or, when a figure there would come within `keep` of a hazard's reach, the nearest
// point inside the arena that leaves `keep` to every hazard.
Engine::Vec2 AwayFromHazards(const SeenScene& seen, Engine::Vec2 point, float keep);

// Where to head for on the way from `from` to `to` so that the torso's path stays `keep`
// clear of every hazard's reach: `to` itself when the straight way is clear, otherwise the
// first point of the shortest way round the hazards. With no way there: of the way to the
// reachable point nearest to `to`, which may be `from` itself.
Engine::Vec2 NextWaypoint(const SeenScene& seen, Engine::Vec2 from, Engine::Vec2 to, float keep);

// `to`, or, when the way from `from` to `to` passes within `clear` of `obstacle` (another
// figure to go round rather than bump), a point beside it on the near side.
Engine::Vec2 Around(Engine::Vec2 from, Engine::Vec2 to, Engine::Vec2 obstacle, float clear);

// The last point on the straight way from `from` to `aim` (`aim` itself at most) where a figure
// whose torso stands there stays `keep` clear of every hazard's reach; `from` when the first
// step already comes nearer.
Engine::Vec2 StopShort(const SeenScene& seen, Engine::Vec2 from, Engine::Vec2 aim, float keep);

// The distance from `p` to the segment from `a` to `b`.
float DistanceToSegment(Engine::Vec2 p, Engine::Vec2 a, Engine::Vec2 b);

}  // namespace Game::Bots::Moves
