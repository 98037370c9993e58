#include "game/bots/BotMoves.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace Engine;

namespace Game::Bots::Moves {

namespace {

// The arena's frame: `point` relative to its middle, unturned, in units of its half axes.
Vec2 ArenaLocal(const SeenArena& arena, Vec2 point, float margin) {
    float a = -arena.degrees * DEG2RAD;
    Vec2 d = point - arena.centre;
    Vec2 turned{d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a)};
    Vec2 half{std::max(arena.radius.x - margin, 0.1f), std::max(arena.radius.y - margin, 0.1f)};
    return {turned.x / half.x, turned.y / half.y};
}

Vec2 Perpendicular(Vec2 v) { return {-v.y, v.x}; }

}  // namespace

float HazardGap(const SeenScene& seen, Vec2 point) {
    float gap = std::numeric_limits<float>::max();
    for (const SeenHazard& hazard : seen.hazards)
        gap = std::min(gap, Vec2::Distance(hazard.position, point) - hazard.reach - FIGURE_REACH);
    return gap;
}

const SeenHazard* NearestHazard(const SeenScene& seen, Vec2 point) {
    const SeenHazard* best = nullptr;
    float bestGap = std::numeric_limits<float>::max();
    for (const SeenHazard& hazard : seen.hazards) {
        float gap = Vec2::Distance(hazard.position, point) - hazard.reach;
        if (gap < bestGap) {
            bestGap = gap;
            best = &hazard;
        }
    }
    return best;
}

bool InsideArena(const SeenScene& seen, Vec2 point, float margin) {
    if (!seen.arena) return true;
    return ArenaLocal(*seen.arena, point, margin).SqrLength() <= 1;
}

Vec2 IntoArena(const SeenScene& seen, Vec2 point, float margin) {
    if (!seen.arena || InsideArena(seen, point, margin)) return point;
    // Halve the way to the middle until inside: the ellipse is convex and holds its middle.
    Vec2 inside = seen.arena->centre;
    Vec2 outside = point;
    for (int i = 0; i < 20; ++i) {
        Vec2 mid = Vec2::Lerp(inside, outside, 0.5f);
        if (InsideArena(seen, mid, margin)) inside = mid;
        else outside = mid;
    }
    return inside;
}

Vec2 AwayFromHazards(const SeenScene& seen, Vec2 point, float keep) {
    if (HazardGap(seen, point) >= keep) return point;
    // The nearest safe point among the ones straight out from each hazard and round each: two
    // hazards near each other may leave no room on the line between them, only beside it.
    constexpr int AROUND = 16;
    Vec2 best = point;
    float bestDistance = std::numeric_limits<float>::max();
    auto consider = [&](Vec2 c) {
        if (!InsideArena(seen, c, FIGURE_REACH) || HazardGap(seen, c) < keep) return;
        float d = Vec2::Distance(c, point);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    };
    for (const SeenHazard& hazard : seen.hazards) {
        float clear = hazard.reach + FIGURE_REACH + keep + 0.01f;
        Vec2 out = (point - hazard.position).Normalized();
        if (out.SqrLength() > 0) consider(hazard.position + out * clear);
        for (int i = 0; i < AROUND; ++i) {
            float a = 2 * PI * float(i) / AROUND;
            consider(hazard.position + Vec2{std::cos(a), std::sin(a)} * clear);
        }
    }
    if (bestDistance < std::numeric_limits<float>::max()) return best;
    // Nowhere safe inside the arena: at least out of the nearest hazard's reach.
    const SeenHazard* hazard = NearestHazard(seen, point);
    Vec2 out = (point - hazard->position).Normalized();
    if (out.SqrLength() == 0) out = {0, 1};
    return IntoArena(seen, hazard->position + out * (hazard->reach + FIGURE_REACH + keep), FIGURE_REACH);
}

Vec2 StopShort(const SeenScene& seen, Vec2 from, Vec2 aim, float keep) {
    constexpr float STEP = 0.1f;
    Vec2 way = aim - from;
    float length = way.Length();
    if (length == 0) return aim;
    Vec2 along = way / length;
    Vec2 last = from;
    for (float d = STEP; d < length + STEP; d += STEP) {
        Vec2 p = from + along * std::min(d, length);
        if (HazardGap(seen, p) < keep) return last;
        last = p;
    }
    return aim;
}

float DistanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float lengthSq = ab.SqrLength();
    float t = lengthSq > 0 ? std::clamp(Vec2::Dot(p - a, ab) / lengthSq, 0.0f, 1.0f) : 0.0f;
    return Vec2::Distance(p, a + ab * t);
}

Vec2 Around(Vec2 from, Vec2 to, Vec2 obstacle, float clear) {
    if (DistanceToSegment(obstacle, from, to) >= clear || Vec2::Distance(to, obstacle) < clear) return to;
    Vec2 direction = (to - from).Normalized();
    Vec2 side = Perpendicular(direction);
    if (Vec2::Dot(from - obstacle, side) < 0) side = -side;
    return obstacle + side * (clear + 0.3f);
}

Vec2 NextWaypoint(const SeenScene& seen, Vec2 from, Vec2 to, float keep) {
    // A way from `from` may pass a hazard that is already near, as long as it comes no nearer.
    auto clearWay = [&](Vec2 a, Vec2 b, bool fromHere) {
        for (const SeenHazard& hazard : seen.hazards) {
            float need = hazard.reach + FIGURE_REACH + keep;
            if (fromHere) need = std::min(need, Vec2::Distance(from, hazard.position) - 0.05f);
            if (DistanceToSegment(hazard.position, a, b) < need) return false;
        }
        return true;
    };
    if (clearWay(from, to, true)) return to;

    // The shortest way over points on a ring round every hazard, just outside the room to
    // keep (a visibility graph: few hazards, so few points); its first point is where to head.
    constexpr int RING = 8;
    constexpr float REACHED = 0.5f;
    std::vector<Vec2> points{from, to};
    for (const SeenHazard& hazard : seen.hazards) {
        float radius = (hazard.reach + FIGURE_REACH + keep) / std::cos(PI / RING) + 0.1f;
        for (int i = 0; i < RING; ++i) {
            float a = 2 * PI * float(i) / RING;
            Vec2 c = hazard.position + Vec2{std::cos(a), std::sin(a)} * radius;
            // A point the torso already stands on leads nowhere.
            if (InsideArena(seen, c, FIGURE_REACH) && HazardGap(seen, c) >= keep && Vec2::Distance(c, from) > REACHED)
                points.push_back(c);
        }
    }
    size_t n = points.size();
    std::vector<float> distance(n, std::numeric_limits<float>::max());
    std::vector<size_t> previous(n, 0);
    std::vector<bool> done(n, false);
    distance[0] = 0;
    for (size_t round = 0; round < n; ++round) {
        size_t u = n;
        for (size_t i = 0; i < n; ++i) {
            bool open = !done[i] && distance[i] < std::numeric_limits<float>::max();
            if (open && (u == n || distance[i] < distance[u])) u = i;
        }
        if (u == n || u == 1) break;
        done[u] = true;
        for (size_t v = 1; v < n; ++v) {
            if (done[v]) continue;
            float through = distance[u] + Vec2::Distance(points[u], points[v]);
            if (through < distance[v] && clearWay(points[u], points[v], u == 0)) {
                distance[v] = through;
                previous[v] = u;
            }
        }
    }
    // No way to the goal: the reachable point nearest to it, which may be where the finger is
    // (out of the hazards' way first, if it is not).
    size_t end = 1;
    if (distance[1] == std::numeric_limits<float>::max()) {
        float best = Vec2::Distance(from, to);
        end = 0;
        for (size_t i = 2; i < n; ++i)
            if (distance[i] < std::numeric_limits<float>::max() && Vec2::Distance(points[i], to) < best) {
                best = Vec2::Distance(points[i], to);
                end = i;
            }
        if (end == 0) return HazardGap(seen, from) >= keep ? from : AwayFromHazards(seen, from, keep);
    }
    while (previous[end] != 0) end = previous[end];
    return points[end];
}

}  // namespace Game::Bots::Moves
