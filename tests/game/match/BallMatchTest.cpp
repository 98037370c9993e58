#include "tests/game/match/BallKit.h"

using namespace BallKit;

namespace {

// Two participants play a ball match to its end: the host creates the ball, its touch reaches
// the other participant, both accrue for the holder and both show the same winner.
class BallMatch : public MatchLockstep {
protected:
    std::shared_ptr<ComponentRegistry> Registry() override { return BallKit::Registry(); }
};

TEST_F(BallMatch, BothParticipantsAgreeOnTheWinner) {
    opener = [](NetTest::Participant& p, int) { AddBallFiles(p.Rt().Static<Assets>(), 1.0f); };
    Room(2, SceneOptions());
    ASSERT_TRUE(FramesUntil([&] {
        return EveryoneRegistered(2) && EveryoneRunning<BallGameManager>() && BallOf(P(0).Rt()) && BallOf(P(1).Rt());
    }));
    // One ball, created by the host, on both participants.
    EXPECT_EQ(P(0).Rt().FindObjectsOfType<Ball>().size(), 1u);
    EXPECT_EQ(P(1).Rt().FindObjectsOfType<Ball>().size(), 1u);

    Player* guestOnHost = FigureOf(0, 1);
    ASSERT_NE(guestOnHost, nullptr);
    {
        Runtime::Scope scope(P(0).Rt());
        PlaceOnto(*BallOf(P(0).Rt()), *guestOnHost);
    }
    ASSERT_TRUE(FramesUntil([&] { return !Ended(0).empty() && !Ended(1).empty(); }));

    int guestView = ViewIdOf(guestOnHost);
    EXPECT_EQ(ViewIdOf(Ended(0).front()), guestView);
    EXPECT_EQ(ViewIdOf(Ended(1).front()), guestView);
    EXPECT_EQ(Ended(1).front(), FigureOf(1, 1));
    for (int i = 0; i < 2; ++i) {
        Runtime::Scope scope(P(i).Rt());
        EXPECT_TRUE(BallOf(P(i).Rt())->PlayerToPossession().empty()) << "participant " << i;
    }
}

}  // namespace
