// The battle royale rules on the host: when the deaths end the match and who wins.

#include "tests/game/match/MatchKit.h"

using namespace MatchKit;

namespace {

struct RoyalCase {
    const char* name;
    int figures;
    // The figures (by registration index) announced dead before each of the host's checks.
    std::vector<std::vector<int>> deathsPerCheck;
    int endsAtCheck;  // 1-based; 0: never ends
    int winner;       // registration index of the winner
};
void PrintTo(const RoyalCase& c, std::ostream* os) { *os << c.name; }

class RoyalRules : public ::testing::TestWithParam<RoyalCase> {};

}  // namespace

TEST_P(RoyalRules, EndAndWinner) {
    const RoyalCase& c = GetParam();
    OfflineMatch match(SceneOptions().Rules({"RoyalManager"}));
    for (int i = 1; i < c.figures; ++i)
        match.rt->Static<RoomClient>().Instantiate("Figure", Vec3{float(i) * 3, 5, 0}, Quat::Identity());
    ASSERT_TRUE(match.StepUntil([&] {
        return match.Players().size() == size_t(c.figures) && RoyalManager::Instance()->IsRunning();
    }));

    auto& bus = QEventManager::EventManager::Instance();
    for (size_t check = 0; check < c.deathsPerCheck.size(); ++check) {
        for (int dead : c.deathsPerCheck[check]) bus.Raise(PlayerDeath(match.Players()[size_t(dead)].Get()));
        match.rt.Step();
        bool ended = c.endsAtCheck != 0 && int(check) + 1 >= c.endsAtCheck;
        ASSERT_EQ(match.ended.winners.size(), ended ? 2u : 0u) << "after check " << check + 1;
    }
    match.rt.Step(30);
    if (c.endsAtCheck == 0) {
        EXPECT_TRUE(match.ended.winners.empty());
        EXPECT_TRUE(RoyalManager::Instance()->IsRunning());
        return;
    }
    ASSERT_EQ(match.ended.winners.size(), 2u) << "once directly and once by the host's own call";
    for (Player* w : match.ended.winners) EXPECT_EQ(w, match.Players()[size_t(c.winner)].Get());
}

INSTANTIATE_TEST_SUITE_P(
    Deaths, RoyalRules,
    ::testing::Values(
        RoyalCase{"ThreeFiguresSecondDeathEnds", 3, {{0}, {1}}, 2, 2},
        RoyalCase{"ThreeFiguresTheOneLeftWins", 3, {{2}, {1}}, 2, 0},
        RoyalCase{"TwoFiguresFirstDeathEnds", 2, {{1}}, 1, 0},
        RoyalCase{"ALoneFigureThatDiesWins", 1, {{0}}, 1, 0},
        RoyalCase{"OneDeathOfThreeGoesOn", 3, {{0}, {}, {}}, 0, 0},
        RoyalCase{"NoDeathsGoOn", 3, {{}, {}}, 0, 0},
        // The count jumps past the deaths needed between two checks: it still ends, and with
        // nobody left standing the last to die wins.
        RoyalCase{"BothOfTwoDieBeforeACheck", 2, {{0, 1}}, 1, 1},
        RoyalCase{"BothOfTwoDieBeforeACheckOtherOrder", 2, {{1, 0}}, 1, 0},
        RoyalCase{"AllThreeDieBeforeACheck", 3, {{0}, {1, 2}}, 2, 2},
        RoyalCase{"TwoOfThreeDieBeforeACheck", 3, {{2, 0}}, 1, 1},
        // One figure announced dead twice counts once.
        RoyalCase{"ADeathAnnouncedTwiceCountsOnce", 3, {{0, 0}, {0}}, 0, 0},
        RoyalCase{"ARepeatedDeathThenARealOne", 3, {{1, 1}, {0}}, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });
