// The end of a match between participants of one room: only the host decides, tells everyone
// with "OnGameEndRPC", and every participant raises GameEnded with the same winner.

#include "tests/game/match/MatchKit.h"

using namespace MatchKit;

namespace {

// Tests here follow one path: Room loads the scene for every participant, Started waits for
// figures and managers, Kill acts on the host's copy of a figure, and frames are stepped until the
// winners recorded in Ended show the outcome. Index 0 is the host, so its expectations differ from
// those of the guests.
class MatchEndTest : public MatchLockstep {
protected:
    // Everyone has every figure and every manager of the scene runs.
    void Started(int figures) {
        // Waits for the PvpManager only; a test that relies on a rules manager checks that one
        // itself right after this call.
        ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(size_t(figures)) && EveryoneRunning<PvpManager>(); }));
    }
    // Every participant has seen `count` deaths.
    bool EveryoneSawDeaths(size_t count) {
        // The count must match exactly, so a participant that has already seen more deaths counts
        // as not ready. The scene must hold a RoyalManager, because the pointer is used without a
        // null check.
        for (size_t i = 0; i < participants.size(); ++i)
            if (Manager<RoyalManager>(int(i))->DeadPlayers().size() != count) return false;
        return true;
    }
    bool EveryoneEnded() {
        // One recorded end per participant is enough here. The exact number differs between host
        // and guests and is left to ExpectEndEverywhere.
        for (size_t i = 0; i < participants.size(); ++i)
            if (Ended(int(i)).empty()) return false;
        return true;
    }
    // On every participant: GameEnded twice on the host, once elsewhere, always naming its
    // copy of `winner`'s figure.
    void ExpectEndEverywhere(int winner) {
        // In a room of three with winner 2, the recorded ends must number 2, 1 and 1, and each
        // entry must be that participant's own copy of figure 2.
        for (int i = 0; i < int(participants.size()); ++i) {
            const std::vector<Player*>& ended = Ended(i);
            ASSERT_EQ(ended.size(), i == 0 ? 2u : 1u) << "participant " << i;
            // Each participant has its own Player objects, so the expected pointer is looked up in
            // participant i's runtime; the host's pointer would not match on a guest.
            for (Player* w : ended) EXPECT_EQ(w, FigureOf(i, winner)) << "participant " << i;
            EXPECT_FALSE(Manager<RoyalManager>(i)->IsRunning()) << "participant " << i;
        }
    }
};

}  // namespace

TEST_F(MatchEndTest, ThreePlayerRoyaleEndsAtTheHostsFirstCheckAfterTheSecondDeath) {
    Room(3, SceneOptions().Rules({"RoyalManager"}));
    Started(3);
    ASSERT_TRUE(EveryoneRunning<RoyalManager>());

    Kill(0);
    ASSERT_TRUE(FramesUntil([&] { return EveryoneSawDeaths(1); }));
    // The extra frames let the host's check run while one figure is dead. Without them an empty
    // record could just mean that no check had happened yet.
    Frames(30);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Ended(i).empty()) << "one death of three ends nothing; participant " << i;

    Kill(1);
    // No frame has been stepped since Kill, and the limb comes off on the host's copy at once, so
    // this sees the state between the death and the next check.
    EXPECT_TRUE(Ended(0).empty()) << "the death alone does not end it; the host's check does";
    Frames(1);
    ASSERT_EQ(Ended(0).size(), 2u) << "the host's first check after the second death ends it: locally and by its own call";
    // One frame settles the host only; the guests learn of the end when the remote call reaches
    // them, hence a wait rather than a fixed count.
    ASSERT_TRUE(FramesUntil([&] { return EveryoneEnded(); }));
    ExpectEndEverywhere(2);
    // Actor numbers mean the same on every participant, so the owner of guest 1's copy can be
    // compared with participant 2's own number.
    EXPECT_EQ(OwnerOf(Ended(1).front()), P(2).Client().LocalActor());

    Frames(30);
    ExpectEndEverywhere(2);  // the check stays quiet after the end although the condition still holds
}

TEST_F(MatchEndTest, TwoPlayerRoyaleWhereBothDieBeforeOneCheckStillEnds) {
    Room(2, SceneOptions().Rules({"RoyalManager"}));
    Started(2);
    ASSERT_TRUE(EveryoneRunning<RoyalManager>());

    // The order of the two kills decides the expected winner: figure 1 dies last, so the end must
    // name 1. No frame may be stepped between them, or the host could end the match after the
    // first death.
    Kill(0);
    Kill(1);  // both before the host's next check: the count jumps from 0 to 2 past the 1 needed
    Frames(1);
    ASSERT_EQ(Ended(0).size(), 2u);
    ASSERT_TRUE(FramesUntil([&] { return EveryoneEnded(); }));
    ExpectEndEverywhere(1);  // nobody survives: the last to die wins
}

TEST_F(MatchEndTest, ASpoofedEndCallFromANonHostIsDroppedEverywhere) {
    Room(3, SceneOptions().Rules({"RoyalManager"}));
    Started(3);
    {
        // The scope makes participant 1's runtime the current one, so the call goes out as that
        // guest's and not the host's.
        Runtime::Scope scope(P(1).Rt());
        NetworkView* view = Manager<RoyalManager>(1)->GetComponent<NetworkView>();
        // The argument is the view id of a real figure, so the drop cannot be put down to an
        // unknown id; what is wrong is who sends it.
        view->RPC("OnGameEndRPC", RpcTarget::All, ViewIdOf(FigureOf(1, 1)));
    }
    // Waiting for the log line on both other participants proves that the call reached them.
    // Checking for an empty record straight away would also pass if it were still on its way.
    ASSERT_TRUE(FramesUntil([&] {
        return P(0).Rt().Log().Contains("dropped remote call 'OnGameEndRPC'") &&
               P(2).Rt().Log().Contains("dropped remote call 'OnGameEndRPC'");
    }));
    EXPECT_TRUE(P(1).Rt().Log().Contains("dropped remote call 'OnGameEndRPC'")) << "its own copy, run at once, too";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Ended(i).empty()) << "participant " << i;
        EXPECT_TRUE(Manager<RoyalManager>(i)->IsRunning()) << "participant " << i;
    }
}

TEST_F(MatchEndTest, AnEndCallNamingNoPlayerIsLoggedAndIgnored) {
    Room(2, SceneOptions().Rules({"RoyalManager"}));
    Started(2);
    {
        // The host sends this one, so the call is not refused for its sender and the lookup of the
        // named view is reached.
        Runtime::Scope scope(P(0).Rt());
        Manager<RoyalManager>(0)->GetComponent<NetworkView>()->RPC("OnGameEndRPC", RpcTarget::All, 987);
    }
    // The guest's log shows that the call has arrived and been handled, which gives the checks for
    // no end and a running manager their meaning.
    ASSERT_TRUE(FramesUntil([&] { return P(1).Rt().Log().Contains("names view 987, which is no player here"); }));
    EXPECT_TRUE(P(0).Rt().Log().Contains("names view 987, which is no player here"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Ended(i).empty()) << "participant " << i;
        EXPECT_TRUE(Manager<RoyalManager>(i)->IsRunning()) << "participant " << i;
    }
}

TEST_F(MatchEndTest, AnEndThatArrivesBeforeTheCountdownFinishedIsFollowedByARestartWhenItDoes) {
    // Only participant 1 gets the countdown of 3; the host keeps the kit's default of 0 and so
    // runs its managers first.
    SceneOptions slow = SceneOptions().Rules({"RoyalManager"}).Timer(3);
    Room(2, SceneOptions().Rules({"RoyalManager"}), {{1, slow}});
    // Started would not do here, since it waits for the PvpManager on every participant and the
    // guest's countdown would be over by then.
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(2) && Manager<RoyalManager>(0)->IsRunning(); }));
    ASSERT_FALSE(Manager<RoyalManager>(1)->IsRunning()) << "the guest still counts down";

    Kill(0);  // the host's own figure: the guest wins
    ASSERT_TRUE(FramesUntil([&] { return !Ended(1).empty(); }));
    EXPECT_FALSE(Manager<RoyalManager>(1)->IsRunning());
    Player* own = FigureOf(1, 1);
    EXPECT_EQ(Ended(1).front(), own);
    EXPECT_FALSE(own->Controller()->IsEnabled());

    ASSERT_TRUE(FramesUntil([&] { return Manager<RoyalManager>(1)->IsRunning(); }));
    EXPECT_TRUE(Manager<PvpManager>(1)->IsRunning()) << "both managers start at the end of the guest's countdown";
    EXPECT_TRUE(own->Controller()->IsEnabled()) << "the PvP start hands the figure back to its owner";
    // The guest's manager now runs with an end already recorded, so these frames give it the
    // chance to add a second one.
    Frames(30);
    EXPECT_EQ(Ended(1).size(), 1u) << "a running guest never decides an end of its own";
    EXPECT_EQ(Ended(0).size(), 2u);
}

namespace {

// An empty rules list means that the PvpManager stands alone in the scene.
struct NeverEndsCase {
    const char* name;
    std::vector<std::string> rules;
    int players;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of its raw bytes.
void PrintTo(const NeverEndsCase& c, std::ostream* os) { *os << c.name; }

class MatchesThatNeverEnd : public MatchLockstep, public ::testing::WithParamInterface<NeverEndsCase> {};

}  // namespace

TEST_P(MatchesThatNeverEnd, EvenWhenEveryFigureDies) {
    const NeverEndsCase& c = GetParam();
    Room(c.players, SceneOptions().Rules(c.rules));
    ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(size_t(c.players)) && EveryoneRunning<PvpManager>(); }));
    for (int i = 0; i < c.players; ++i) Kill(i);
    ASSERT_TRUE(FramesUntil([&] {
        // Checks every copy on every participant, not just the owners': two players make four
        // combinations. The 120 frames that follow therefore start with all figures dead
        // everywhere.
        for (int on = 0; on < c.players; ++on)
            for (int owner = 0; owner < c.players; ++owner)
                if (!FigureOf(on, owner)->IsDead()) return false;
        return true;
    }));
    Frames(120);
    for (int i = 0; i < c.players; ++i) EXPECT_TRUE(Ended(i).empty()) << "participant " << i;
    EXPECT_TRUE(Manager<PvpManager>(0)->IsRunning());
    // The one case with rules uses the PracticeManager, which is dereferenced here, so a case with
    // other rules needs a check of its own.
    if (!c.rules.empty()) {
        EXPECT_TRUE(Manager<PracticeManager>(0)->IsRunning());
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, MatchesThatNeverEnd,
                         ::testing::Values(NeverEndsCase{"PvpAlone", {}, 2},
                                           NeverEndsCase{"Practice", {"PracticeManager"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {
// Rules whose end holds at once but that name nobody.
class NoWinnerRules : public GameManager<NoWinnerRules> {
protected:
    // Holding from the very first check, this leads straight to the question of who won, which is
    // answered with null.
    bool EndCondition() override { return true; }
    Player* GetWinner() override { return nullptr; }
};
}  // namespace

TEST(GameManagerAlone, AnEndWithoutAWinnerIsLoggedOnceAndTheMatchGoesOn) {
    OfflineMatch match(SceneOptions().NoPlayerTemplate());
    GameObject& object = match.rt->CreateGameObject("Rules");
    object.AddComponent<NetworkView>();
    NoWinnerRules& rules = object.AddComponent<NoWinnerRules>();
    // The rules object is made in code beside the loaded scene, so the test starts it by hand.
    rules.StartGame();
    // Ten steps leave room for repeated checks with the condition still true, so a single log
    // entry shows that the message is not repeated.
    match.rt.Step(10);
    int errors = 0;
    // The comparison adds 0 or 1, so an entry counts once however often the phrase occurs in it.
    for (const LogEntry& e : match.rt->Log().Captured()) errors += e.text.find("names no winner") != std::string::npos;
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(rules.IsRunning());
    EXPECT_TRUE(match.ended.winners.empty());
}
