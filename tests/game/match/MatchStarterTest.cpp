// The start countdown: what it shows when, and the start of every match manager of the scene.

#include <cstdio>
#include <fstream>

#include "game/feedback/SoundEffects.h"
#include "platform/audio/AudioBackend.h"
#include "platform/runtime/EventLog.h"
#include "tests/game/match/MatchKit.h"

using namespace MatchKit;

namespace {

// Plays the start countdown in an offline scene and checks the texts, their timing, the jolt of
// the text's scale and the fade of the overlay against a table of cases. A second scene holds
// probe components that write down which managers StartAllGameManagers reaches, and in which
// order. A lockstep match of two participants then logs to temporary files, which are read back
// once the game has ended to count the start and end lines. The table feeds the parameterised
// test, while the probe and the log fixture each serve the test that follows them.
constexpr float FRAME = 1.0f / 60.0f;

struct CountdownCase {
    const char* name;
    std::optional<int> timer;  // none: the default
    std::optional<std::string> sentence;
    std::vector<std::string> shown;
    // One second per entry of shown: "One" shows "1" and then the sentence, hence 2.
    float startsAfter;  // seconds after the first frame
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }

class Countdown : public ::testing::TestWithParam<CountdownCase> {};

bool AllRunning() {
    return PvpManager::Instance()->IsRunning() && PracticeManager::Instance()->IsRunning() &&
           Game::Scripts::Managers::RoyalManager::Instance()->IsRunning();
}
// Ends the countdown loop at the first manager that starts. AllRunning is asked right after it
// without another step, so a manager that lags by one frame fails the test.
bool AnyRunning() {
    return PvpManager::Instance()->IsRunning() || PracticeManager::Instance()->IsRunning() ||
           Game::Scripts::Managers::RoyalManager::Instance()->IsRunning();
}

}  // namespace

TEST_P(Countdown, ShowsTheCountThenTheLineThenStartsEveryManagerAtOnce) {
    const CountdownCase& c = GetParam();
    SceneOptions options = SceneOptions().Rules({"PracticeManager", "RoyalManager"}).Timer(c.timer);
    if (c.sentence) options.Sentence(*c.sentence);
    OfflineMatch match(options);
    Text& text = *match.rt->FindGameObject("Count")->GetComponent<Text>();
    CanvasGroup& overlay = *match.rt->FindGameObject("Overlay")->GetComponent<CanvasGroup>();

    match.rt.Step();
    float first = match.rt->Time().time;
    std::vector<std::string> shown;
    std::vector<float> shownAt;
    float punchPeak = 0;
    // The bound of 10 seconds ends the loop if nothing ever starts; the longest case needs about
    // 6.
    while (!AnyRunning() && match.rt->Time().time - first < 10) {
        // Records changes only, so two equal texts in a row would count as one.
        if (shown.empty() || text.GetText() != shown.back()) {
            shown.push_back(text.GetText());
            shownAt.push_back(match.rt->Time().time);
        }
        // Samples the scale only while the jolt of the latest text may still run, and keeps the
        // largest deviation from 1 in either direction.
        if (match.rt->Time().time - shownAt.back() < MatchStarter::PUNCH_DURATION)
            punchPeak = std::max(punchPeak, std::abs(text.GetTransform().GetLocalScale().x - 1));
        EXPECT_EQ(overlay.GetAlpha(), 1.0f);
        match.rt.Step();
    }
    float started = match.rt->Time().time - first;
    EXPECT_TRUE(AllRunning()) << "every manager starts in the same frame";
    EXPECT_EQ(shown, c.shown);
    // Each one-second wait ends in the first frame at or after its due time.
    for (size_t i = 1; i < shownAt.size(); ++i) {
        EXPECT_GE(shownAt[i] - shownAt[i - 1], 1.0f - 1e-3f);
        EXPECT_LE(shownAt[i] - shownAt[i - 1], 1.0f + FRAME + 1e-3f);
    }
    EXPECT_GE(started, c.startsAfter - 1e-3f);
    // Each wait may overrun by up to one frame and the overruns add up: six texts allow 6 + 6/60 =
    // 6.1 s, plus the rounding margin.
    EXPECT_LE(started, c.startsAfter + float(c.shown.size()) * FRAME + 1e-3f);
    EXPECT_GT(punchPeak, 0.1f) << "each new text jolts";
    EXPECT_NEAR(text.GetTransform().GetLocalScale().x, 1.0f, 1e-3f) << "and springs back within its 0.3 s";

    // One frame more than the fade's length, since the fade can reach zero only in the first frame
    // at or after its end.
    ASSERT_TRUE(match.StepUntil([&] { return match.rt->Time().time - first >= started + MatchStarter::FADE_DURATION + FRAME; }));
    EXPECT_EQ(overlay.GetAlpha(), 0.0f) << "the overlay fades out over 0.1 s";
}

INSTANTIATE_TEST_SUITE_P(
    Timers, Countdown,
    ::testing::Values(CountdownCase{"Zero", 0, {}, {"Catch the ball!"}, 1},
                      CountdownCase{"Negative", -3, "Go!", {"Go!"}, 1},
                      CountdownCase{"One", 1, {}, {"1", "Catch the ball!"}, 2},
                      CountdownCase{"Default", {}, {}, {"5", "4", "3", "2", "1", "Catch the ball!"}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Each step of the count ticks and the closing line sounds its own note, at the moment it shows.
TEST(CountdownSounds, EachCountTicksAndTheClosingLineSoundsOnce) {
    OfflineMatch match(SceneOptions().Rules({"PracticeManager"}).Timer(3));
    auto& effects = match.rt->Static<Game::Feedback::SoundEffects>();
    Engine::SilentAudioBackend& backend = match.rt->Static<Engine::AudioService>().Silent();
    Text& text = *match.rt->FindGameObject("Count")->GetComponent<Text>();
    std::vector<std::string> heard;
    std::string shown;
    for (int frame = 0; frame < 6 * 60 && !PracticeManager::Instance()->IsRunning(); ++frame) {
        backend.ClearEffects();
        match.rt.Step();
        for (const auto& e : backend.EffectsPlayed()) heard.push_back(e.name);
        if (text.GetText() != shown) {
            shown = text.GetText();
            EXPECT_EQ(backend.EffectsPlayed().size(), 1u) << "a sound in the frame '" << shown << "' shows";
        }
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"CountdownStep", "CountdownStep", "CountdownStep", "CountdownGo"}));
    EXPECT_EQ(effects.PlayedCount(), 4);
}

namespace {
// A manager that records its starts in a shared list.
struct StartProbe : Behaviour, IGameManager {
    // Points to the test's own vector, is not owned, and must be set before StartGame runs.
    std::vector<std::string>* starts = nullptr;
    std::string label;
    void StartGame() override { starts->push_back(label); }
    void EndGame(Player*) override {}
};
}  // namespace

// Inactive objects are passed over, whether switched off themselves or through a parent, while a
// disabled component on an active object is still started.
TEST(StartAllGameManagers, StartsEveryManagerOnAnActiveObjectInComponentOrder) {
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    std::vector<std::string> starts;
    auto probe = [&](GameObject& g, const char* label) -> StartProbe& {
        auto& p = g.AddComponent<StartProbe>();
        p.starts = &starts;
        p.label = label;
        return p;
    };
    GameObject& a = rt->CreateGameObject("A");
    probe(a, "a1");
    // A component that is no game manager sits between the two probes, so the search has to
    // continue past it on the same object.
    a.AddComponent<CanvasGroup>();
    probe(a, "a2");
    GameObject& hidden = rt->CreateGameObject("Hidden");
    probe(hidden, "hidden");
    hidden.SetActive(false);
    GameObject& parent = rt->CreateGameObject("Parent");
    parent.SetActive(false);
    // This object is never switched off itself; only its parent's state hides it.
    probe(rt->CreateGameObject("UnderHidden", &parent.GetTransform()), "under hidden");
    GameObject& b = rt->CreateGameObject("B");
    probe(b, "b disabled").SetEnabled(false);
    rt.Step();

    MatchStarter::StartAllGameManagers();
    EXPECT_EQ(starts, (std::vector<std::string>{"a1", "a2", "b disabled"}));
}

namespace {

// Each participant writes its event lines to a file of its own.
class MatchEventLines : public MatchLockstep {
protected:
    ~MatchEventLines() override {
        for (auto& path : paths) std::remove(path.c_str());
    }
    void OpenLogs(int count) {
        for (int i = 0; i < count; ++i)
            paths.push_back(::testing::TempDir() + "match_events_" + std::to_string(::getpid()) + "_" + std::to_string(i) +
                            ".jsonl");
        opener = [this](NetTest::Participant& p, int i) { ASSERT_TRUE(p.Rt().Static<EventLog>().Open(paths[size_t(i)])); };
    }
    std::vector<nlohmann::json> Lines(int i, const std::string& event) {
        std::vector<nlohmann::json> out;
        std::ifstream in(paths[size_t(i)]);
        for (std::string line; std::getline(in, line);) {
            auto json = nlohmann::json::parse(line);
            if (json["event"] == event) out.push_back(json);
        }
        return out;
    }
    // A royale of two, logged, in which the guest's figure dies: the host's wins.
    void PlayARoyaleTheGuestLoses() {
        OpenLogs(2);
        Room(2, SceneOptions().Rules({"RoyalManager"}));
        ASSERT_TRUE(FramesUntil([&] { return EveryoneRegistered(2) && EveryoneRunning<RoyalManager>(); }));
        Kill(1);
        ASSERT_TRUE(FramesUntil([&] { return Ended(0).size() == 2 && Ended(1).size() == 1; }));
        Frames(10);
    }
    std::vector<std::string> paths;
};

}  // namespace

TEST_F(MatchEventLines, OneMatchStartedAndOneGameEndedPerParticipant) {
    ASSERT_NO_FATAL_FAILURE(PlayARoyaleTheGuestLoses());
    int winnerView = ViewIdOf(FigureOf(0, 0));
    for (int i = 0; i < 2; ++i) {
        auto started = Lines(i, "match_started");
        ASSERT_EQ(started.size(), 1u) << "participant " << i;
        EXPECT_EQ(started[0]["scene"], "Match");
        EXPECT_EQ(started[0]["players"], 2);
        auto ended = Lines(i, "game_ended");
        ASSERT_EQ(ended.size(), 1u) << "one line per match, also on the host that raised the end twice; participant " << i;
        EXPECT_EQ(ended[0]["winner"], "Figure");
        EXPECT_EQ(ended[0]["view"], winnerView);
        EXPECT_EQ(ended[0]["won"], i == 0) << "participant " << i;
        EXPECT_EQ(ended[0]["actor"], P(i).Client().LocalActor());
    }
}

// Every line about a figure names it three ways, so a tool can follow one figure through a
// match: its view, its owner's actor number and its player's name (the participants' nicknames
// are "a" and "b"). The console names the winner once per match on every game.
TEST_F(MatchEventLines, FigureLinesCarryViewOwnerAndNicknameAndTheConsoleNamesTheWinner) {
    ASSERT_NO_FATAL_FAILURE(PlayARoyaleTheGuestLoses());

    int hostActor = P(0).Client().LocalActor();
    int guestActor = P(1).Client().LocalActor();
    const std::string winnerLine[] = {"You win", "a (Blue) wins"};  // a nickname comes with its colour
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("participant " + std::to_string(i));
        int guestView = ViewIdOf(FigureOf(i, 1));
        for (const char* event : {"limb_detached", "player_death"}) {
            auto lines = Lines(i, event);
            ASSERT_EQ(lines.size(), 1u) << event;
            EXPECT_EQ(lines[0]["player"], "Figure") << event;
            EXPECT_EQ(lines[0]["view"], guestView) << event;
            EXPECT_EQ(lines[0]["owner"], guestActor) << event;
            EXPECT_EQ(lines[0]["nickname"], "b") << event;
            EXPECT_EQ(lines[0]["actor"], P(i).Client().LocalActor()) << event << ": still the writer's actor";
        }
        auto ended = Lines(i, "game_ended");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0]["owner"], hostActor);
        EXPECT_EQ(ended[0]["nickname"], "a");

        std::vector<std::string> said;  // every line that names a winner
        for (const auto& entry : P(i).Rt().Log().Captured())
            if (entry.text == "You win" || entry.text.ends_with(" wins")) said.push_back(entry.text);
        EXPECT_EQ(said, std::vector<std::string>{winnerLine[i]}) << "once, though the host raised the end twice";
    }
}
