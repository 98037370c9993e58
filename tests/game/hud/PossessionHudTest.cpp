// The ball mode's HUD on one offline participant: the possession bars (separators, slider
// animation) and the milestone flights from the ball to a figure's bar. The scene holds a
// BallGameManager, a camera and the content's HUD canvas; the ball and the figures are made in
// code, the ball's own per-frame accrual is switched off so that possession is given by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "game/core/GameEvents.h"
#include "game/hud/PlayerPossessionUI.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/match/PlayerPossession.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "game/player/PlayerVisual.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "tests/game/hud/HudKit.h"
#include "tests/support/Harness.h"

using namespace Engine;
using Game::Scripts::Ball;
using Game::Scripts::Player;
using Game::Scripts::PlayerPossession;
using Game::Scripts::PlayerVisual;
using Game::Scripts::Managers::BallGameManager;
using Testing::Require;

namespace {

constexpr float FRAME = 1.0f / 60.0f;
constexpr const char* FLIGHT = "templates/Test/MilestoneFlight";

// Rides on the flight clone and notes where it was when it was destroyed: the landing point.
struct LandingRecorder : Behaviour {
    std::vector<Vec3>* landings = nullptr;
    void OnDestroy() override {
        if (landings) landings->push_back(GetTransform().GetPosition());
    }
};

class PossessionHud : public ::testing::Test {
protected:
    // Before the runtime: flights still in the air are destroyed with it and note their landing.
    std::vector<Vec3> landings;
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    HudKit::Hud hud{*rt};
    int loads = 0;

    void SetUp() override {
        auto registry = HudKit::PrepareHudRuntime(rt);
        registry->Register<Ball>("Ball");
        registry->Register<LandingRecorder>("LandingRecorder");
        ASSERT_TRUE(rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry));
        // The shipped flight effect with a recorder on it.
        std::ifstream in(std::string(KNOCKOFF_CONTENT_DIR) + "/templates/Hud/MilestoneFlight.json");
        nlohmann::ordered_json flight = nlohmann::ordered_json::parse(in);
        flight["object"]["components"].push_back({{"type", "LandingRecorder"}});
        rt->Static<Assets>().AddTextAsset(FLIGHT, flight.dump());
        rt->Static<RoomClient>().SetOfflineMode(true);
    }

    void Load(float maximumPossession, float possessionStep) {
        nlohmann::json scene = {{"objects",
                                 {{{"name", "Main Camera"}, {"position", {0, 0, -10}}, {"components", {{{"type", "Camera"}}}}},
                                  {{"name", "Ball Game"},
                                   {"components",
                                    {{{"type", "BallGameManager"},
                                      {"fields", {{"maximumPossession", maximumPossession}, {"possessionStep", possessionStep}}}}}}},
                                  {{"template", "templates/Hud/HudCanvas"}}}}};
        std::string name = "BallHud" + std::to_string(++loads);
        rt->Static<Assets>().AddTextAsset("scenes/" + name, scene.dump());
        ASSERT_TRUE(rt->LoadSceneNow(name));
        rt.Step();
        Manager().vfxReachedMilestoneTemplate = TemplateRef{FLIGHT};
    }

    UIManager& Manager() { return Require(UIManager::Instance(), "the HUD manager"); }

    // A figure with a scene network view and a colour of its own.
    Player& Figure(const std::string& name, int viewId, Color colour) {
        Player* player = nullptr;
        {
            Runtime::CreationBatch batch(*rt);
            GameObject& root = rt->CreateGameObject(name);
            root.AddComponent<NetworkView>().Assign(viewId, 0, {});
            GameObject& torso = rt->CreateGameObject("Torso", &root.GetTransform());
            player = &root.AddComponent<Player>();
            player->Assemble(&torso.GetTransform(), nullptr, nullptr);
            root.AddComponent<PlayerVisual>();
        }
        player->GetGameObject().GetComponent<PlayerVisual>()->SetColor(colour);
        return *player;
    }

    // The ball at `at` (world), registered on its first frame. Its accrual is switched off.
    Ball& MakeBall(Vec3 at) {
        Ball* ball = nullptr;
        {
            Runtime::CreationBatch batch(*rt);
            GameObject& object = rt->CreateGameObject("Ball");
            object.GetTransform().SetPosition(at);
            object.AddComponent<NetworkView>().Assign(50, 0, {});
            ball = &object.AddComponent<Ball>();
        }
        rt.Step();
        ball->SetEnabled(false);
        return *ball;
    }

    // A running match in which `figure` has touched the ball: its record.
    PlayerPossession& Touched(Ball& ball, Player& figure) {
        Require(BallGameManager::Instance(), "the ball game manager").StartGame();
        ball.OnCollisionWithPlayerRPC(figure.View()->ViewID());
        return Require(ball.RecordOf(&figure), "the figure's record");
    }

    std::vector<LandingRecorder*> Flights() {
        auto flights = rt->FindObjectsOfType<LandingRecorder>();
        for (LandingRecorder* f : flights) f->landings = &landings;
        return flights;
    }

    void StepUntil(float start, float seconds) {
        while (rt->Time().time < start + seconds - 1e-4f) rt.Step(1, FRAME);
    }
};

TEST_F(PossessionHud, TheBarHasOneSeparatorPerMilestoneTheFirstInvisible) {
    struct Case {
        float maximum, step;
        int separators;  // maximum / step, halves to even
    };
    for (Case c : {Case{20, 2, 10}, Case{7, 2, 4}, Case{5, 2, 2}, Case{3, 2, 2}, Case{4, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << c.maximum << " / " << c.step);
        Load(c.maximum, c.step);
        Player& figure = Figure("A", 1, {0.9f, 0.2f, 0.1f, 1});
        rt.Step();
        PlayerPossessionUI& bar = Require(Manager().PossessionUIOf(&figure), "the figure's bar");
        EXPECT_EQ(bar.GetTransform().GetParent(), &hud.Part("Possession Bars").GetTransform());
        EXPECT_EQ(Require(bar.fill.Get(), "the fill").GetColor(), PlayerColor(figure));
        EXPECT_EQ(Require(bar.slider.Get(), "the slider").GetMaxValue(), float(c.separators));
        ASSERT_EQ(bar.separators.size(), size_t(c.separators));
        for (int i = 0; i < c.separators; ++i) {
            RectTransform& separator = Require(bar.separators[size_t(i)].Get(), "a separator");
            EXPECT_EQ(separator.GetTransform().GetParent(), bar.separatorContainer.Get());
            float alpha = Require(separator.GetGameObject().GetComponent<Image>(), "a mark").GetColor().a;
            EXPECT_EQ(alpha == 0, i == 0) << "separator " << i;
        }
        // Laid out along the bar, left to right.
        Vec3 first = bar.GetIndicatorPosition(0), last = bar.GetIndicatorPosition(c.separators - 1);
        EXPECT_LT(first.x, last.x);
        EXPECT_FLOAT_EQ(first.y, last.y);
        // Outside the separators: the bar's own position and a warning, no crash.
        for (int index : {-1, c.separators}) {
            size_t warnings = rt.Log().Count(LogLevel::Warning);
            EXPECT_EQ(bar.GetIndicatorPosition(index), bar.GetTransform().GetPosition()) << index;
            EXPECT_EQ(rt.Log().Count(LogLevel::Warning), warnings + 1);
        }
    }
}

// A nickname may be 64 bytes long; on the bar it must stay beside the own marker, cut before a
// character (never inside one, which would draw as garbage) and ending in an ellipsis.
TEST_F(PossessionHud, ALongNameIsCutBeforeACharacterToFitItsLabel) {
    Load(20, 2);
    Player& figure = Figure("A", 1, {0.9f, 0.2f, 0.1f, 1});
    rt.Step();
    PlayerPossessionUI& bar = Require(Manager().PossessionUIOf(&figure), "the figure's bar");
    Text& label = Require(bar.label.Get(), "the label");
    const float room = label.GetRectTransform().GetRect().width;
    ASSERT_GT(room, 0);
    const std::string ellipsis = "\u2026";
    struct Case {
        const char* name;
        std::string given;
        bool cut;
    };
    std::string accented;
    for (int i = 0; i < 32; ++i) accented += "\u00e9";  // 64 bytes of two-byte characters
    const Case cases[] = {
        {"a bot's name", "Bot 1", false},
        {"a colour's name", "Yellow", false},
        {"64 ASCII bytes", std::string(64, 'W'), true},
        {"64 bytes of two-byte characters", accented, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.ShowName(c.given);
        const std::string& shown = label.GetText();
        EXPECT_LE(label.GetPreferredWidth(), room);
        if (!c.cut) {
            EXPECT_EQ(shown, c.given);
            continue;
        }
        ASSERT_GT(shown.size(), ellipsis.size());
        ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
        std::string kept = shown.substr(0, shown.size() - ellipsis.size());
        EXPECT_EQ(c.given.compare(0, kept.size(), kept), 0) << "the start of the name";
        EXPECT_EQ(kept.size() % (c.given[0] == 'W' ? 1 : 2), 0u) << "whole characters only";
        EXPECT_GT(kept.size(), 4u) << "as much as fits, not a stub";
    }
}

TEST_F(PossessionHud, TheLaterOfTwoQuickUpdatesEndsLastAndLeavesItsValue) {
    Load(20, 2);
    Player& figure = Figure("A", 1, Color::White());
    rt.Step();
    PlayerPossessionUI& bar = Require(Manager().PossessionUIOf(&figure), "the bar");
    Slider& slider = *bar.slider.Get();

    bar.UpdateValue(6);
    rt.Step(2, FRAME);
    float midway = slider.GetValue();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 6);
    bar.UpdateValue(2);
    float start = rt->Time().time;
    StepUntil(start, 0.05f);
    EXPECT_GT(slider.GetValue(), 0) << "both run; the value moves between them";
    StepUntil(start, 0.2f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 2);

    bar.UpdateValue(2);
    for (int i = 0; i < 10; ++i, rt.Step(1, FRAME)) EXPECT_FLOAT_EQ(slider.GetValue(), 2) << "to the current value";
}

TEST_F(PossessionHud, AFlightLandsOnTheHeldMilestonesSeparatorAndShowsTheMilestoneCurrentAtLanding) {
    Load(20, 2);
    Player& figure = Figure("A", 1, {0.1f, 0.4f, 0.95f, 1});
    rt.Step();
    Ball& ball = MakeBall({3, 2, 0});
    ASSERT_EQ(Manager().GetBall(), &ball) << "the ball hands itself to the HUD on its first frame";
    PlayerPossession& record = Touched(ball, figure);
    PlayerPossessionUI& bar = Require(Manager().PossessionUIOf(&figure), "the bar");
    Slider& slider = *bar.slider.Get();
    // Flights take 0.4 s: impact 0.2 s, then 0.2 s to the bar.
    struct Step {
        float at;            // s after the first milestone
        float possession;    // given at that moment (0: none)
        float sliderShows;   // checked at that moment (-1: not checked)
    };
    const Step timeline[] = {
        {0.0f, 1.1f, -1},  // milestone 1, flies to separator 0
        {0.3f, 2.0f, 0},   // milestone 2 (3.1), flies to separator 1; nothing landed yet
        {0.6f, 0, 2},      // the first flight landed at 0.4 reading milestone 2
        {0.65f, 2.0f, -1}, // milestone 3 (5.1), flies to separator 2
        {0.9f, 0, 3},      // the second flight landed at 0.7 reading milestone 3
        {1.3f, 0, 3},
    };
    std::vector<Vec3> separators;
    for (int i = 0; i < 3; ++i) separators.push_back(bar.GetIndicatorPosition(i));
    float start = rt->Time().time;
    for (const Step& s : timeline) {
        StepUntil(start, s.at);
        if (s.possession > 0) {
            record.AddPossession(s.possession);
            Flights();
        }
        if (s.sliderShows >= 0) {
            EXPECT_FLOAT_EQ(slider.GetValue(), s.sliderShows) << "at " << s.at << " s";
        }
    }
    EXPECT_EQ(record.Milestone(), 3);
    ASSERT_EQ(landings.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(landings[i].x, separators[i].x, 1e-3f) << "flight " << i;
        EXPECT_NEAR(landings[i].y, separators[i].y, 1e-3f) << "flight " << i;
        EXPECT_EQ(landings[i].z, 0);
    }
    EXPECT_TRUE(Flights().empty()) << "each clone is destroyed on landing";
}

TEST_F(PossessionHud, AFlightTakesThePlayersColourAndBurstsWithinMaxDistanceOfTheBallsScreenPoint) {
    Load(200, 1);
    Player& figure = Figure("A", 1, {0.2f, 0.8f, 0.3f, 1});
    rt.Step();
    Ball& ball = MakeBall({3, 2, 0});
    PlayerPossession& record = Touched(ball, figure);
    UIManager& manager = Manager();
    // A very slow flight leaves the clone where the burst ended for a while.
    manager.flightDuration = 1000;
    Vec3 s = Require(Camera::Main(*rt), "the main camera").WorldToScreenPoint(ball.GetTransform().GetPosition());
    ASSERT_GT(std::abs(s.x - 3), 10.0f) << "the screen point differs from the world point";

    float longest = 0;
    for (int flight = 0; flight < 30; ++flight) {
        SCOPED_TRACE(flight);
        record.AddPossession(1);
        std::vector<LandingRecorder*> flights = Flights();
        ASSERT_EQ(flights.size(), 1u);
        GameObject& clone = flights[0]->GetGameObject();
        EXPECT_EQ(clone.GetTransform().GetParent(), &Require(rt->FindGameObject("HUD Canvas"), "the canvas").GetTransform()) << "a child of the HUD canvas";
        Vec3 placed = clone.GetTransform().GetPosition();
        EXPECT_NEAR(placed.x, s.x, 1e-3f);
        EXPECT_NEAR(placed.y, s.y, 1e-3f);
        for (ParticleSystem* particles : clone.GetComponentsInChildren<ParticleSystem>(true))
            EXPECT_EQ(particles->main.startColor, PlayerColor(figure));

        float start = rt->Time().time;
        StepUntil(start, manager.impactDuration + 0.05f);
        Vec3 burst = clone.GetTransform().GetPosition();
        float distance = std::hypot(burst.x - s.x, burst.y - s.y);
        EXPECT_LT(distance, manager.maxDistance);
        EXPECT_EQ(burst.z, 0);
        longest = std::max(longest, distance);
        rt->Destroy(clone);
        rt.Step();
    }
    EXPECT_GT(longest, manager.minDistance * 0.5f) << "the bursts go somewhere";
}

TEST_F(PossessionHud, NoFlightAfterTheMatchEndsAndNoneForAFigureWithoutABar) {
    Load(20, 2);
    Player& figure = Figure("A", 1, Color::White());
    rt.Step();
    Ball& ball = MakeBall({0, 0, 0});
    PlayerPossession& record = Touched(ball, figure);

    // A figure that never spawned in this HUD has no bar.
    Player& stranger = Figure("Stranger", 2, Color::Black());
    PlayerPossession strangers(&stranger);
    ball.OnPlayerReachedMilestone.Invoke(strangers);
    EXPECT_TRUE(Flights().empty());

    record.AddPossession(1.1f);
    EXPECT_EQ(Flights().size(), 1u) << "a milestone of a figure with a bar flies";

    QEventManager::EventManager::Instance().Raise(GameEnded(&figure));
    PlayerPossession late(&figure);
    ball.OnPlayerReachedMilestone.Invoke(late);
    EXPECT_EQ(Flights().size(), 1u) << "the HUD no longer listens to the ball";
}

}  // namespace
