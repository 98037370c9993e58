#include <filesystem>
#include <fstream>

#include "game/player/VisualSettings.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/runtime/EventLog.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/game/match/BallKit.h"

using namespace BallKit;

namespace {

// One participant alone offline (host of everything) in a ball scene, writing event lines.
struct OfflineBall {
    // The order of these members matters: the scope is built from the runtime and, as members are
    // destroyed in reverse, ends before it.
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    EndRecorder ended;
    std::string events;

    // The possession limit ends the match once a figure reaches it, so tests that must keep
    // running pass a large one. A timer of 2 leaves the match not yet running when the constructor
    // returns.
    explicit OfflineBall(float maximumPossession, std::optional<int> timer = 0) {
        // The object's address is part of the name, so two fixtures alive at once in a process
        // write to different files.
        events = (std::filesystem::temp_directory_path() /
                  ("ball-events-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".jsonl"))
                     .string();
        EXPECT_TRUE(rt->Static<EventLog>().Open(events));
        rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, BallKit::Registry());
        for (auto& [path, text] : Files(SceneOptions().Timer(timer))) rt->Static<Assets>().AddTextAsset(path, text);
        // This has to follow the loop above, because it replaces MatchKit's figure template and
        // match scene under the same paths.
        AddBallFiles(rt->Static<Assets>(), maximumPossession);
        // The room comes before the scene, so that this participant is already the host when the
        // match objects appear.
        EXPECT_TRUE(Testing::EnterOfflineRoom(rt));
        ended.Subscribe();
        rt->LoadSceneNow("Match");
        // Waiting for the ball and one registered figure lets the tests use Ball() and Figure(0)
        // without further checks.
        EXPECT_TRUE(StepUntil([&] { return Ball() && Figures().size() == 1; }));
    }
    ~OfflineBall() {
        // The destructor body runs before the members are destroyed, so the runtime and its scope
        // still exist for this call.
        ended.Unsubscribe();
        std::filesystem::remove(events);
    }

    // Inside this struct the method hides the type of the same name, hence the qualified return
    // type.
    Game::Scripts::Ball* Ball() { return BallOf(*rt); }
    BallGameManager* Manager() { return BallGameManager::Instance(); }
    const std::vector<Ref<Player>>& Figures() { return PvpManager::Instance()->PlayerList(); }
    Player* Figure(size_t i) { return Figures()[i].Get(); }

    // A second figure of this participant, registered like the first.
    Player* AddFigure(Vec3 at) {
        // Waits for exactly two figures and returns the second, so it can be used once per match.
        rt->Static<RoomClient>().Instantiate("Figure", at, Quat::Identity(), 0);
        EXPECT_TRUE(StepUntil([&] { return Figures().size() == 2; }));
        return Figure(1);
    }

    // A real contact between the ball and the figure, detected by this (host) participant.
    void Touch(Player& figure) {
        // Only a contact that begins counts as a touch. The ball is taken away for one step to end
        // any contact still going on, then placed on the figure.
        TakeAway(*Ball());
        rt.Step();
        PlaceOnto(*Ball(), figure);
        size_t before = Lines("ball_touched").size();
        EXPECT_TRUE(StepUntil([&] { return Lines("ball_touched").size() > before; }, 60));
    }

    size_t Effects() {
        size_t n = 0;
        for (ParticleSystem* p : rt->FindObjectsOfType<ParticleSystem>())
            if (p->GetGameObject().Name() == "BallHolderChangeEffect") ++n;
        return n;
    }

    // Reads the whole file again on each call, so lines must have reached the disk to be seen.
    // parse is told not to throw: a line that is not valid JSON comes back discarded and is
    // skipped.
    std::vector<nlohmann::json> Lines(const std::string& event) {
        std::vector<nlohmann::json> out;
        std::ifstream in(events);
        for (std::string line; std::getline(in, line);) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded() && j["event"] == event) out.push_back(j);
        }
        return out;
    }

    // The condition is tested before each step and once more after the last, so one that already
    // holds costs no step. On running out it returns false, and the caller has to check that.
    bool StepUntil(const std::function<bool()>& condition, int limit = 1200) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            rt.Step();
        }
        return condition();
    }
};

Color ColourOf(Player& figure) { return figure.GetGameObject().GetComponent<Game::Scripts::PlayerVisual>()->Color(); }
// What shows the holder on the ball: its ring.
Color HolderShown(Game::Scripts::Ball& ball) { return ball.ring.Get()->color; }
Color OwnColour(Game::Scripts::Ball& ball) { return ball.visual.Get()->color; }
float SquaredDistance(Color a, Color b) {
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da;
}

TEST(BallMode, TouchBeforeTheStartSetsTheHolderButOpensNoRecord) {
    OfflineBall match(20, 2);
    ASSERT_FALSE(match.Manager()->IsRunning());
    Player* figure = match.Figure(0);
    Color before = HolderShown(*match.Ball());

    match.Touch(*figure);
    EXPECT_EQ(match.Ball()->CurrentPlayer(), figure);
    EXPECT_EQ(match.Ball()->RecordOf(figure), nullptr);
    EXPECT_EQ(HolderShown(*match.Ball()), before);
    EXPECT_EQ(match.Effects(), 0u);
    match.rt.Step(10);
    EXPECT_TRUE(match.Ball()->PlayerToPossession().empty());

    ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
    match.Touch(*figure);
    ASSERT_NE(match.Ball()->RecordOf(figure), nullptr);
    EXPECT_EQ(HolderShown(*match.Ball()), ColourOf(*figure));
    EXPECT_EQ(match.Effects(), 1u);
}

// The held ball must not vanish into its holder's body: whatever the holder's palette colour,
// the ball keeps a colour of its own, far from it, and the holder shows on the ring and trail.
TEST(BallMode, TheBallKeepsItsOwnColourAndItsRingAndTrailShowTheHolder) {
    OfflineBall match(1000);
    ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
    Game::Scripts::Ball& ball = *match.Ball();
    Player* figure = match.Figure(0);
    const Color own = OwnColour(ball);
    const std::vector<Color>& palette = VisualSettings::Instance().colors;
    ASSERT_GE(palette.size(), 2u);
    for (size_t i = 0; i < palette.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "palette colour " << i);
        figure->GetGameObject().GetComponent<Game::Scripts::PlayerVisual>()->SetColor(palette[i]);
        size_t effects = match.Effects();
        ball.OnCollisionWithPlayerRPC(ViewIdOf(figure));
        EXPECT_EQ(OwnColour(ball), own) << "the ball itself is never recoloured";
        EXPECT_GT(SquaredDistance(own, palette[i]), 0.1f) << "the ball's colour stands out from its holder's";
        EXPECT_EQ(HolderShown(ball), palette[i]);
        const Gradient& trail = ball.trail.Get()->colorGradient;
        EXPECT_EQ(trail.Evaluate(0), palette[i]);
        EXPECT_EQ(trail.Evaluate(1), palette[i]) << "the whole trail, fully opaque";
        EXPECT_EQ(match.Effects(), effects + 1) << "a new holder colour bursts";
        match.rt.Step(40);  // the pulse and the burst are over
    }
}

// Only a copy of the shown colour is the same: a colour a hair apart is a new holder's and
// pulses, though a bot looking at the ball could not tell the two apart.
TEST(BallMode, AColourAHairApartFromTheShownOneIsANewHolders) {
    OfflineBall match(1000);
    ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
    Game::Scripts::Ball& ball = *match.Ball();
    Player* a = match.Figure(0);
    Player* b = match.AddFigure({6, 0, 0});
    Color c = ColourOf(*a);
    Color nearly{c.r + 1e-4f, c.g, c.b, c.a};  // squared difference 1e-8
    b->GetGameObject().GetComponent<Game::Scripts::PlayerVisual>()->SetColor(nearly);

    ball.OnCollisionWithPlayerRPC(ViewIdOf(a));
    match.rt.Step(40);
    size_t effects = match.Effects();
    ball.OnCollisionWithPlayerRPC(ViewIdOf(b));
    EXPECT_EQ(HolderShown(ball), nearly);
    EXPECT_EQ(match.Effects(), effects + 1);
    match.rt.Step(40);
    effects = match.Effects();
    ball.OnCollisionWithPlayerRPC(ViewIdOf(b));
    EXPECT_EQ(match.Effects(), effects) << "the holder again: its own colour, nothing new";
}

TEST(BallMode, TheHolderTouchingAgainIsSentAgainButPulsesOnce) {
    OfflineBall match(20);
    ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
    Player* figure = match.Figure(0);
    Transform& picture = match.Ball()->visual.Get()->GetTransform();
    Vec3 resting = picture.GetLocalScale();

    match.Touch(*figure);
    ASSERT_EQ(match.Effects(), 1u);
    // Waits until the picture is at least 2 percent above its resting size, so the second touch
    // falls into a pulse that is under way.
    ASSERT_TRUE(match.StepUntil([&] { return picture.GetLocalScale().x > resting.x * 1.02f; }, 30));
    Vec3 swelling = picture.GetLocalScale();

    size_t linesBefore = match.Lines("ball_touched").size();
    match.Touch(*figure);
    // Every begun contact (torso or arm) writes the host's line and the line of the call's
    // arrival, so the call went out again.
    size_t added = match.Lines("ball_touched").size() - linesBefore;
    EXPECT_GE(added, 2u);
    EXPECT_EQ(added % 2, 0u);
    for (const auto& line : match.Lines("ball_touched")) EXPECT_EQ(line["view"], ViewIdOf(figure));
    EXPECT_EQ(match.Effects(), 1u);
    // The running pulse was not finished and restarted: it is still under way, never above
    // the swell of one pulse, and ends at the resting scale.
    EXPECT_GE(picture.GetLocalScale().x, swelling.x * 0.9f);
    float highest = 0;
    match.rt.Step(40);
    for (int i = 0; i < 40; ++i, match.rt.Step()) highest = std::max(highest, picture.GetLocalScale().x);
    EXPECT_LE(highest, resting.x * match.Ball()->changePossessionScale + 1e-4f);
    // By now 80 steps have passed. A second pulse that took the swollen size as its base would
    // settle above the resting scale.
    EXPECT_NEAR(picture.GetLocalScale().x, resting.x, 1e-4f);
}

// duringCall is compared only when the listener was called, so it has no effect in the rows with 0
// raises.
struct MilestoneCase {
    const char* name;
    float start;        // possession before the addition
    float amount;
    int raises;         // OnMilestoneReached calls of the addition
    int duringCall;     // Milestone seen by the listener
    int after;          // Milestone afterwards
};

class MilestoneProbe {
public:
    std::vector<int> seen;
    // Reads the milestone while the event is being raised, when the record still shows the old
    // value.
    void OnReached(PlayerPossession& record) { seen.push_back(record.Milestone()); }
};

TEST(PlayerPossession, MilestonesRoundHalfToEvenAndAJumpRaisesOnce) {
    const MilestoneCase cases[] = {
        {"0.9 to 1.1 crosses the first half step", 0.9f, 0.2f, 1, 0, 1},
        {"1.0 is half a step and rounds to 0", 0, 1.0f, 0, 0, 0},
        {"3.0 is 1.5 steps and rounds to 2", 0, 3.0f, 1, 0, 2},
        {"5.0 is 2.5 steps and rounds to 2", 4.0f, 1.0f, 0, 2, 2},
        {"0 to 7 jumps over four milestones at once", 0, 7.0f, 1, 0, 4},
    };
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);  // no ball scene: the mode's default step of 2
    for (const MilestoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPossession record(nullptr);
        // The starting possession is added before the probe listens, because reaching 4.0 crosses
        // milestones itself and would be counted.
        if (c.start > 0) record.AddPossession(c.start);
        MilestoneProbe probe;
        record.OnMilestoneReached.Add<&MilestoneProbe::OnReached>(&probe);
        record.AddPossession(c.amount);
        EXPECT_EQ(int(probe.seen.size()), c.raises);
        if (!probe.seen.empty()) {
            EXPECT_EQ(probe.seen.front(), c.duringCall);
        }
        EXPECT_EQ(record.Milestone(), c.after);
    }
}

TEST(BallMode, AMilestoneOfTheHolderWritesItsLine) {
    OfflineBall match(20);
    ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
    Player* figure = match.Figure(0);
    match.Ball()->OnCollisionWithPlayerRPC(ViewIdOf(figure));
    // The record is dereferenced at the first check, so the call above must have opened it at
    // once.
    ASSERT_TRUE(match.StepUntil([&] { return match.Ball()->RecordOf(figure)->Milestone() == 1; }));
    auto lines = match.Lines("milestone");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["player"], figure->GetGameObject().Name());
    EXPECT_EQ(lines[0]["milestone"], 1);
    // Exactly 1.0 still rounds to milestone 0, so the line can only be written above it.
    EXPECT_GT(lines[0]["possession"].get<float>(), 1.0f);
}

// Equal possession at the end goes to the figure that touched the ball first in the match.
TEST(BallGameManager, EqualPossessionGoesToTheFirstToucher) {
    // Both orders are played, so a winner picked by its place in the player list would fail one of
    // them.
    for (bool secondFirst : {false, true}) {
        SCOPED_TRACE(secondFirst ? "the second figure touched first" : "the first figure touched first");
        OfflineBall match(1000);
        ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
        Player* a = match.Figure(0);
        Player* b = match.AddFigure({6, 0, 0});
        Player* first = secondFirst ? b : a;
        Player* second = secondFirst ? a : b;
        match.Ball()->OnCollisionWithPlayerRPC(ViewIdOf(first));
        match.rt.Step(30);
        match.Ball()->OnCollisionWithPlayerRPC(ViewIdOf(second));
        match.rt.Step(30);
        // Each figure held the ball for 30 steps, which adds the same amounts from zero, so the
        // two sums can be compared exactly. Without a true tie the winner would say nothing about
        // the rule.
        ASSERT_EQ(match.Ball()->RecordOf(first)->Possession(), match.Ball()->RecordOf(second)->Possession());
        EXPECT_EQ(match.Manager()->GetWinner(), first);
    }
}

TEST(BallMode, TouchesAfterTheEndSetTheHolderButNothingAccrues) {
    // The limit of half a second's worth is small enough for a single holder to end the match
    // without a second touch.
    OfflineBall match(0.5f);
    ASSERT_TRUE(match.StepUntil([&] { return match.Manager()->IsRunning(); }));
    Player* figure = match.Figure(0);
    match.Ball()->OnCollisionWithPlayerRPC(ViewIdOf(figure));
    ASSERT_TRUE(match.StepUntil([&] { return !match.ended.winners.empty(); }));
    EXPECT_EQ(match.ended.winners.front(), figure);
    // The end clears both the records and the holder, so the holder found after the next touch
    // must come from that touch.
    EXPECT_TRUE(match.Ball()->PlayerToPossession().empty());
    EXPECT_EQ(match.Ball()->CurrentPlayer(), nullptr);

    match.Touch(*figure);
    EXPECT_EQ(match.Ball()->CurrentPlayer(), figure);
    match.rt.Step(30);
    EXPECT_TRUE(match.Ball()->PlayerToPossession().empty());
}

}  // namespace
