// The hazard driver throws its figure at the hazards of a shipped scene until every limb is
// off: every severed limb, for as long as it lies about, stays inside the arena's wall.

#include <gtest/gtest.h>

#include <vector>

#include "game/player/Limb.h"
#include "platform/physics/EdgeCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/game/bots/BotKit.h"
#include "tests/support/Found.h"

using namespace BotKit;

namespace {

struct SeveredCase {
    const char* scene;
    unsigned seed;
};

void PrintTo(const SeveredCase& c, std::ostream* out) { *out << c.scene << " seed " << c.seed; }

class SeveredLimbs : public ::testing::TestWithParam<SeveredCase> {};

// The longest the driver may take to sever every limb, seconds of the game clock.
constexpr float RUN_BOUND = 240;

// Whether `p` lies inside the closed outline (even-odd rule).
bool Inside(const std::vector<Vec2>& outline, Vec2 p) {
    bool inside = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        Vec2 a = outline[i], b = outline[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

TEST_P(SeveredLimbs, EverySeveredLimbStaysInsideTheArena) {
    OfflineRun run;
    ASSERT_TRUE(run.Start(GetParam().scene, "hazard", GetParam().seed)) << run.rt.CapturedLog();
    GameObject& arena = Testing::ObjectNamed(*run.rt, "Arena");
    auto& wall = Testing::ComponentOf<EdgeCollider2D>(arena);
    // The wall's inner edge, once around (its last points double back over the first).
    std::vector<Vec2> outline(wall.GetPoints().begin(), wall.GetPoints().end() - 2);
    ASSERT_GT(outline.size(), 8u);

    int severed = 0, samples = 0;
    bool allOff = false;
    float end = run.rt->Time().time + RUN_BOUND;
    while (run.rt->Time().time < end && !allOff) {
        run.rt.Step();
        severed = 0;
        std::vector<Limb*> limbs = run.rt->FindObjectsOfType<Limb>(false);
        for (Limb* limb : limbs) {
            if (!limb->IsDetached()) continue;
            ++severed;
            ++samples;
            Vec2 at = Testing::Found(limb->Rigidbody(), "the limb's body").GetPosition();
            ASSERT_TRUE(Inside(outline, at)) << limb->GetGameObject().Name() << " lies outside the arena at (" << at.x
                                             << ", " << at.y << "), " << run.rt->Time().time << " s";
        }
        Player* figure = run.Playable();
        allOff = figure == nullptr && severed == 0 && samples > 0;
    }
    EXPECT_GT(samples, 1000) << "limbs were severed and lay about";
    EXPECT_TRUE(allOff) << "the driver severed every limb within " << RUN_BOUND << " s";
}

INSTANTIATE_TEST_SUITE_P(HazardRuns, SeveredLimbs,
                         ::testing::Values(SeveredCase{"BattleRoyale", 1}, SeveredCase{"BattleRoyale", 2},
                                           SeveredCase{"BattleRoyale", 3}, SeveredCase{"Fighting", 1},
                                           SeveredCase{"Practice", 1}),
                         [](const auto& info) {
                             return std::string(info.param.scene) + "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
