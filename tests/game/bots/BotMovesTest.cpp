// The way a driver's finger takes round the hazards: followed waypoint by waypoint, it reaches
// a goal that can be reached without ever coming nearer a hazard than the room it keeps, and
// otherwise stops at a safe point on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "game/bots/BotMoves.h"

using namespace Engine;
using namespace Game::Bots;

namespace {

constexpr float KEEP = 0.8f;
constexpr float SLACK = 1e-3f;  // rounding in the geometry

// The shipped battle royale's arena and hazards: a turning bar in the middle, spikes round it.
SeenScene Royale() {
    SeenScene seen;
    seen.arena = SeenArena{{0, 0}, {11.75f, 7.75f}, 0};
    seen.hazards = {{{0, 0}, 1.82f},     {{-5.64f, 5.18f}, 0.7f}, {{-9.13f, -1.98f}, 0.7f},
                    {{0, -6.4f}, 0.7f}, {{9.13f, -1.98f}, 0.7f}, {{5.64f, 5.18f}, 0.7f}};
    return seen;
}

// The room a torso at the nearest point of the way from a to b leaves to the nearest hazard.
float LeastGap(const SeenScene& seen, Vec2 a, Vec2 b) {
    float gap = 1e9f;
    for (const SeenHazard& h : seen.hazards)
        gap = std::min(gap, Moves::DistanceToSegment(h.position, a, b) - h.reach - Moves::FIGURE_REACH);
    return gap;
}

// The waypoints from `from` until the goal or no further progress, at most `steps` of them.
std::vector<Vec2> Walk(const SeenScene& seen, Vec2 from, Vec2 to, int steps = 12) {
    std::vector<Vec2> way{from};
    for (int i = 0; i < steps && way.back() != to; ++i) {
        Vec2 next = Moves::NextWaypoint(seen, way.back(), to, KEEP);
        if (Vec2::Distance(next, way.back()) < 1e-4f) break;
        way.push_back(next);
    }
    return way;
}

struct WayCase {
    const char* name;
    Vec2 from, to;
    bool reachable;
};

// Test names show the way, not the case's bytes.
void PrintTo(const WayCase& c, std::ostream* out) { *out << c.name; }

class Ways : public ::testing::TestWithParam<WayCase> {};

TEST_P(Ways, KeepTheirRoomFromEveryHazardAndArriveWhereTheyCan) {
    const WayCase& c = GetParam();
    SeenScene seen = Royale();
    std::vector<Vec2> way = Walk(seen, c.from, c.to);
    for (size_t i = 1; i < way.size(); ++i) {
        // The first leg may start inside the room to keep, but never comes nearer than it began.
        float allowed = i == 1 ? std::min(KEEP, Moves::HazardGap(seen, c.from)) : KEEP;
        EXPECT_GE(LeastGap(seen, way[i - 1], way[i]), allowed - SLACK) << "leg " << i;
        EXPECT_TRUE(Moves::InsideArena(seen, way[i], Moves::FIGURE_REACH - SLACK)) << "waypoint " << i;
    }
    if (c.reachable) {
        EXPECT_EQ(way.back(), c.to) << way.size() << " waypoints";
    } else {
        EXPECT_NE(way.back(), c.to);
        EXPECT_LT(Vec2::Distance(way.back(), c.to), Vec2::Distance(c.from, c.to)) << "it came nearer";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RoyaleArena, Ways,
    ::testing::Values(WayCase{"Open", {-3, 3}, {3, 3}, true},                  // straight over the middle bar's room
                      WayCase{"AcrossTheMiddle", {-6, 0.5f}, {6, 0.5f}, true},   // round the turning bar
                      WayCase{"TopToLeft", {0, 5.2f}, {-7.5f, 0.5f}, true},      // between the bar and the spikes
                      WayCase{"OutOfTheRoom", {-2.8f, 2.5f}, {-6.5f, 1.5f}, true},  // starts too near the bar
                      WayCase{"IntoTheSpikes", {-3, 2}, {-5.64f, 5.18f}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Moves, AwayFromHazardsLeavesThePointWithItsRoomInsideTheArena) {
    SeenScene seen = Royale();
    const Vec2 points[] = {{0, 0}, {1, 1}, {-5.64f, 5.5f}, {0, -6}, {9, -2}, {4, 4}};
    for (Vec2 p : points) {
        Vec2 out = Moves::AwayFromHazards(seen, p, KEEP);
        EXPECT_GE(Moves::HazardGap(seen, out), KEEP - SLACK) << p.x << ", " << p.y;
        EXPECT_TRUE(Moves::InsideArena(seen, out, Moves::FIGURE_REACH - SLACK)) << p.x << ", " << p.y;
        if (Moves::HazardGap(seen, p) >= KEEP) {
            EXPECT_EQ(out, p) << "a safe point stays";
        }
    }
}

// A shove's or a swing's aim stops where the own figure would come within its room of a hazard:
// the figure in front flies on into the hazard, the own one stops before it.
TEST(Moves, StopShortEndsTheWayWhereTheFigureKeepsItsRoom) {
    SeenScene seen = Royale();
    struct Case {
        const char* name;
        Vec2 from, aim;
        float keep;
    } cases[] = {
        {"into the middle bar", {5, 0}, {0, 0}, 0.6f},
        {"into a spike by the wall", {3, -3}, {0, -6.4f}, 0.3f},
        {"past a spike to the side", {-2, 5}, {-8, 5.2f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec2 stop = Moves::StopShort(seen, c.from, c.aim, c.keep);
        EXPECT_GE(Moves::HazardGap(seen, stop), c.keep - SLACK);
        EXPECT_LT(Moves::HazardGap(seen, stop), c.keep + 0.2f) << "it goes on as far as the room allows";
        EXPECT_LT(Moves::DistanceToSegment(stop, c.from, c.aim), SLACK) << "on the way to the aim";
        EXPECT_GT(Vec2::Dot(stop - c.from, c.aim - c.from), 0) << "it moves toward the aim";
    }
    // A clear way keeps its aim; a figure already too near stays where it is.
    EXPECT_EQ(Moves::StopShort(seen, {2, 4}, {-2, 4}, 0.3f), (Vec2{-2, 4}));
    EXPECT_EQ(Moves::StopShort(seen, {3, 0}, {0, 0}, 0.3f), (Vec2{3, 0}));
}

}  // namespace
