// The game's match scenes as shipped content, played by a full room of participants in one
// process: every seat gets an upright figure inside the arena and clear of the hazards, the
// scene holds its mode's managers, countdown and HUD, the fighting figures alone punch, and
// the PvP scene is the ball match (practice has a ball to play with, without its rules).

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameTypes.h"
#include "game/match/ArenaCreator.h"
#include "game/hud/PlayerPossessionUI.h"
#include "game/hud/SmallBehaviours.h"
#include "game/hud/UIFinishScreen.h"
#include "game/hud/UIManager.h"
#include "game/lobby/NetworkManager.h"
#include "game/match/Ball.h"
#include "game/match/BallGameManager.h"
#include "game/match/MatchStarter.h"
#include "game/match/PracticeManager.h"
#include "game/match/PvpManager.h"
#include "game/match/RoyalManager.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "game/player/PlayerIdentity.h"
#include "game/player/PlayerController.h"
#include "game/player/Puncher.h"
#include "platform/camera/CameraRig.h"
#include "platform/camera/CameraTargetGroup.h"
#include "platform/device/Device.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "tests/game/match/SceneRoom.h"

using namespace Engine;
using Game::Scripts::Ball;
using Game::Scripts::Player;
using Game::Scripts::UIFinishScreen;
using Game::Scripts::AdditionalPlayerSetup::Puncher;
using Game::Scripts::Managers::BallGameManager;
using Game::Scripts::Managers::RoyalManager;

namespace {

// How near a figure's middle may start to a hazard's reach: the figure spans about 1.2 units
// from its middle, and a second of room is left before anything touches.
constexpr float SAFE_DISTANCE = 2.5f;
// How far a figure reaches from its middle; it must start that far inside the arena's wall.
constexpr float FIGURE_REACH = 1.3f;

// Whether the scene holds a ball, and whose rules it plays by.
enum class BallKind { None, Toy, Match };

// One row describes what a shipped scene must contain, and each test in the suite runs once per
// row. Most fields work both ways: hazards set to false demands that there are none. Two only add
// a check: movingHazard when it is true, and sentence when it is not null.
struct ModeScene {
    const char* scene;
    int capacity;
    // Compared as text with the managers' type names, so it must be spelled exactly like one of
    // those tested.
    const char* rules;     // the rules manager beside the PvpManager, if any
    bool punches;          // the figures carry hand punchers
    bool hazards;          // limb-detaching hazards stand in the arena
    bool movingHazard;     // at least one hazard sweeps the arena
    BallKind ball;
    const char* sentence;  // the countdown's closing line; null: any
};

// The ball match has no hazards: a figure that loses its limbs can no longer play, and a death
// decides nothing there.
const ModeScene MODES[] = {
    {"BattleRoyale", 5, "RoyalManager", false, true, true, BallKind::None, nullptr},
    {"Practice", 1, "PracticeManager", false, true, true, BallKind::Toy, nullptr},
    {"Fighting", 2, "RoyalManager", true, true, true, BallKind::None, nullptr},
    {"Pvp", 2, "BallGameManager", false, false, false, BallKind::Match, "Catch the ball!"},
};

// Lets GoogleTest show a row by its scene name in failure messages.
void PrintTo(const ModeScene& mode, std::ostream* out) { *out << mode.scene; }

// The farthest a hazard's colliders reach from its middle: a turning hazard sweeps that circle.
float HazardReach(const LimbDetacher& hazard) {
    // For a box the reach is half its diagonal, the circle its corners draw when it turns: a box
    // of 3 by 4 has a diagonal of 5 and a reach of 2.5. The largest collider counts, and an object
    // without circle or box colliders has a reach of 0.
    float reach = 0;
    const GameObject& object = hazard.GetGameObject();
    for (const CircleCollider2D* c : object.GetComponents<CircleCollider2D>()) reach = std::max(reach, c->GetRadius());
    for (const BoxCollider2D* b : object.GetComponents<BoxCollider2D>()) reach = std::max(reach, b->GetSize().Length() / 2);
    return reach;
}

class MatchScenes : public GameTest::SceneRoom, public ::testing::WithParamInterface<ModeScene> {
protected:
    // A full room of the mode's capacity in the mode's scene, until the countdown has started
    // every participant's match.
    void Play(const ModeScene& mode) {
        for (int i = 0; i < mode.capacity; ++i) Add(std::string(1, char('a' + i)));
        ASSERT_TRUE(EnterScene(mode.scene, mode.capacity, true))
            << "every participant sees the whole room's figures and a started match";
    }
};

TEST_P(MatchScenes, EverySeatGetsAnUprightFigureInsideTheArenaAndClearOfTheHazards) {
    const ModeScene& mode = GetParam();
    {
        // A failed ASSERT inside Play only leaves Play. This wrapper ends the test as well, so
        // nothing below runs on a half-built match.
        ASSERT_NO_FATAL_FAILURE(Play(mode));
        Runtime& host = participants[0]->Rt();
        Runtime::Scope scope(host);

        ArenaCreator* arena = host.FindObjectOfType<ArenaCreator>();
        ASSERT_NE(arena, nullptr);
        // Positions are measured from the arena's own middle, so the checks also hold for an arena
        // that is not placed at the origin.
        Vec2 middle = arena->GetTransform().GetPosition().XY();
        auto hazards = host.FindObjectsOfType<LimbDetacher>();
        EXPECT_EQ(!hazards.empty(), mode.hazards);
        // Positions are kept in tenths of a unit: x = 6.04 becomes 60. Figures that share a spawn
        // point fall together in the set despite tiny differences, and its size drops below the
        // capacity.
        std::set<std::pair<int, int>> places;
        for (const Ref<Player>& ref : PvpManager::Instance()->PlayerList()) {
            Player* figure = ref.Get();
            ASSERT_NE(figure, nullptr);
            Transform& root = figure->GetTransform();
            Vec2 at = root.GetPosition().XY();
            places.insert({int(std::lround(at.x * 10)), int(std::lround(at.y * 10))});
            // The dot product of two unit vectors is the cosine of the angle between them, so
            // 0.999 allows a tilt of about 2.5 degrees.
            EXPECT_GT(Vec3::Dot(root.Up(), Vec3::Up()), 0.999f) << "upright at " << at.x << ", " << at.y;

            Vec2 inArena = at - middle;
            // Half the wall's width and the figure's reach are taken off each radius, leaving the
            // ellipse in which a figure's middle may lie. With a radius of 10 and a width of 1
            // that is 10 - 0.5 - 1.3 = 8.2.
            float rx = arena->radius.x - arena->width / 2 - FIGURE_REACH;
            float ry = arena->radius.y - arena->width / 2 - FIGURE_REACH;
            // This is the ellipse equation, below 1 on the inside. With rx = 8.2, a figure 6 units
            // to the side of the middle gives about 0.54 and passes.
            EXPECT_LT(std::pow(inArena.x / rx, 2.0f) + std::pow(inArena.y / ry, 2.0f), 1.0f)
                << "the figure at " << at.x << ", " << at.y << " starts inside the arena's wall";
            for (LimbDetacher* hazard : hazards) {
                // The gap runs from the figure's middle to the edge of the circle the hazard can
                // sweep. A hazard 6 units away with a reach of 2 leaves 4 and passes; at 4 units
                // it leaves 2, which is less than SAFE_DISTANCE.
                float gap = (hazard->GetTransform().GetPosition().XY() - at).Length() - HazardReach(*hazard);
                EXPECT_GE(gap, SAFE_DISTANCE) << "the figure at " << at.x << ", " << at.y << " starts beside "
                                              << hazard->GetGameObject().Name();
            }
        }
        EXPECT_EQ(places.size(), size_t(mode.capacity)) << "every seat a spawn point of its own";
        if (mode.movingHazard) {
            // The turning component must sit on the same object as the LimbDetacher; a spinning
            // decoration elsewhere in the scene does not count.
            bool moving = std::any_of(hazards.begin(), hazards.end(),
                                      [](LimbDetacher* h) { return h->GetGameObject().GetComponent<AnimRotateZ>(); });
            EXPECT_TRUE(moving) << "a hazard that turns";
        }

        // The layout was checked on the host alone, but ownership differs per participant, so from
        // here on every runtime is examined in a scope of its own.
        for (size_t i = 0; i < participants.size(); ++i) {
            Runtime& rt = participants[i]->Rt();
            Runtime::Scope inner(rt);
            for (Player* figure : rt.FindObjectsOfType<Player>()) {
                // Both sides are compared, so this fails for an own figure that is switched off as
                // well as for another's figure that is switched on. In a room of five, each
                // participant checks five figures.
                EXPECT_EQ(figure->Controller()->IsEnabled(), figure->IsMine()) << "only the own figure is driven";
                auto punchers = figure->GetGameObject().GetComponentsInChildren<Puncher>();
                EXPECT_EQ(!punchers.empty(), mode.punches);
                // The reference has to point to the copy in this same runtime, on the figures of
                // the other participants too.
                for (Puncher* puncher : punchers) EXPECT_EQ(puncher->myPlayer.Get(), figure) << "set up by the fighting step";
            }
        }
    }
}

TEST_P(MatchScenes, EachSceneHoldsItsManagersCountdownCameraAndAHudAboveEverything) {
    const ModeScene& mode = GetParam();
    {
        ASSERT_NO_FATAL_FAILURE(Play(mode));
        Runtime& rt = participants[0]->Rt();
        Runtime::Scope scope(rt);

        PvpManager* pvp = PvpManager::Instance();
        ASSERT_NE(pvp, nullptr);
        // Comparing presence with the row's name also proves absence: in "Fighting" the
        // RoyalManager must exist and the other two must not. The std::string makes it a
        // comparison of text instead of pointers.
        EXPECT_EQ(RoyalManager::Instance() != nullptr, std::string(mode.rules) == "RoyalManager");
        EXPECT_EQ(PracticeManager::Instance() != nullptr, std::string(mode.rules) == "PracticeManager");
        EXPECT_EQ(BallGameManager::Instance() != nullptr, std::string(mode.rules) == "BallGameManager");
        std::set<int> views;
        for (IGameManager* manager : rt.FindObjectsOfType<IGameManager>()) {
            // The search is by interface, which gives no access to the object's other components.
            // The cast crosses over to the Component side of the same object to reach its view.
            auto* component = dynamic_cast<Component*>(manager);
            ASSERT_NE(component, nullptr);
            NetworkView* view = component->GetComponent<NetworkView>();
            ASSERT_NE(view, nullptr) << component->GetGameObject().Name() << ": the match end is a call on its view";
            // Inserting an id that is already in the set returns false, so two managers sharing a
            // view id fail here.
            EXPECT_TRUE(views.insert(view->ViewID()).second) << "each manager a view of its own";
        }

        const GameSetupSettings* settings = pvp->Settings();
        ASSERT_NE(settings, nullptr);
        // A default-constructed object supplies the expected numbers, so a changed default in code
        // must be matched by the shipped settings, and the other way round.
        GameSetupSettings defaults;
        EXPECT_FLOAT_EQ(settings->CameraViewRadius, defaults.CameraViewRadius);
        EXPECT_FLOAT_EQ(settings->DamageInvulnerabilityTime, defaults.DamageInvulnerabilityTime);
        EXPECT_NE(settings->PlayersMaterial, nullptr);

        CameraRig* rig = rt.FindObjectOfType<CameraRig>();
        ASSERT_NE(rig, nullptr);
        ASSERT_NE(rig->targetGroup.Get(), nullptr);
        // Several figures are in the scene, and the camera check needs the one this participant
        // owns.
        Player* own = nullptr;
        for (Player* p : rt.FindObjectsOfType<Player>())
            if (p->IsMine()) own = p;
        ASSERT_NE(own, nullptr);
        // FindMember yields an index, so 0 already means found and a negative result means the
        // target is not in the group.
        EXPECT_GE(rig->targetGroup->FindMember(own->CameraTarget()), 0) << "the camera keeps the own figure in view";

        MatchStarter* starter = rt.FindObjectOfType<MatchStarter>();
        ASSERT_NE(starter, nullptr);
        EXPECT_NE(starter->canvasGroup.Get(), nullptr);
        ASSERT_NE(starter->textComponent.Get(), nullptr);
        // The null check keeps rows without a fixed sentence from comparing against a null
        // pointer; at present only "Pvp" sets one.
        if (mode.sentence) {
            EXPECT_EQ(starter->initialSentence, mode.sentence);
        }

        UIManager* hud = UIManager::Instance();
        ASSERT_NE(hud, nullptr);
        Transform& hudRoot = hud->GetTransform();
        // Both screens are looked up by name below the HUD's root, so renaming or moving them in
        // the scene breaks this test.
        for (const char* screen : {"Win Screen", "Lose Screen"}) {
            Transform* found = hudRoot.Find(screen);
            ASSERT_NE(found, nullptr) << screen;
            EXPECT_NE(found->GetGameObject().GetComponent<UIFinishScreen>(), nullptr) << screen;
        }
        ASSERT_NE(hudRoot.Find("Back Button"), nullptr);
        EXPECT_NE(hudRoot.Find("Back Button")->GetGameObject().GetComponent<Button>(), nullptr);
        Canvas* hudCanvas = hud->GetComponent<Canvas>();
        ASSERT_NE(hudCanvas, nullptr);
        for (Canvas* other : rt.FindObjectsOfType<Canvas>()) {
            // Only other root canvases are compared; a canvas with a parent is skipped, as is the
            // HUD's own, which could never be greater than itself.
            if (other == hudCanvas || other->GetTransform().GetParent() != nullptr) continue;
            // Strictly greater is required, because an equal order would not settle which canvas
            // is drawn on top.
            EXPECT_GT(hudCanvas->GetSortingOrder(), other->GetSortingOrder())
                << "the finish screens draw above " << other->GetGameObject().Name();
        }
    }
}

// The top left corner kept free for the Leave button, px at 1280 x 720.
constexpr Vec2 LEAVE_CORNER = {200, 80};

// The screen rectangle of a HUD part: x and y ranges in pixels.
struct ScreenRect {
    float left, bottom, right, top;
};
ScreenRect RectOf(RectTransform& rect) {
    // Corners 0 and 2 lie diagonally opposite, bottom left and top right, which is enough to
    // describe a rectangle that is not rotated.
    auto c = rect.GetWorldCorners();
    return {c[0].x, c[0].y, c[2].x, c[2].y};
}
// Used when EXPECT_PRED2 fails, so that the message shows both rectangles in pixels.
void PrintTo(const ScreenRect& r, std::ostream* out) {
    *out << "(" << r.left << ", " << r.bottom << ") to (" << r.right << ", " << r.top << ")";
}
bool SameRect(const ScreenRect& a, const ScreenRect& b) {
    // Each edge may differ by less than half a pixel, which absorbs rounding in the layout: 100
    // and 100.4 match, 100 and 100.5 do not.
    return std::abs(a.left - b.left) < 0.5f && std::abs(a.bottom - b.bottom) < 0.5f && std::abs(a.right - b.right) < 0.5f &&
           std::abs(a.top - b.top) < 0.5f;
}

// Every participant holds one copy of the host's ball (where the scene has one), untouched
// when the match starts. In the ball match every camera follows it, and every HUD has one bar
// per figure, the own one included, in the figure's colour, on screen, with one separator per
// milestone.
TEST_P(MatchScenes, TheHostsBallReachesEveryoneAndTheBallMatchGivesEveryFigureABarInItsColour) {
    const ModeScene& mode = GetParam();
    ASSERT_NO_FATAL_FAILURE(Play(mode));
    int hostActor = 0;
    for (auto& p : participants)
        if (p->Client().IsMasterClient()) hostActor = p->Client().LocalActor();
    ASSERT_NE(hostActor, 0);

    for (auto& p : participants) {
        Runtime& rt = p->Rt();
        Runtime::Scope scope(rt);
        SCOPED_TRACE(rt.ParticipantName());
        auto balls = rt.FindObjectsOfType<Ball>();
        UIManager* hud = UIManager::Instance();
        ASSERT_NE(hud, nullptr);
        if (mode.ball == BallKind::None) {
            EXPECT_TRUE(balls.empty());
            EXPECT_TRUE(hud->playerToPossessionUI.empty());
            continue;
        }
        ASSERT_EQ(balls.size(), 1u) << "one ball, the host's";
        Ball& ball = *balls[0];
        NetworkView* view = ball.GetComponent<NetworkView>();
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(view->IsSceneView()) << "created over the network";
        EXPECT_EQ(view->CreatorActorNr(), hostActor) << "by the host";
        EXPECT_EQ(view->IsMine(), p->Client().IsMasterClient());
        EXPECT_EQ(ball.CurrentPlayer(), nullptr) << "nobody touched it before the start";
        EXPECT_TRUE(ball.PlayerToPossession().empty());
        EXPECT_EQ(hud->GetBall(), &ball) << "the ball hands itself to the HUD";

        ArenaCreator* arena = rt.FindObjectOfType<ArenaCreator>();
        ASSERT_NE(arena, nullptr);
        Vec2 fromMiddle = ball.GetTransform().GetPosition().XY() - arena->GetTransform().GetPosition().XY();
        if (mode.ball == BallKind::Toy) {
            EXPECT_EQ(BallGameManager::Instance(), nullptr) << "practice keeps its rules";
            EXPECT_TRUE(hud->playerToPossessionUI.empty()) << "no bars without the ball match";
            EXPECT_LT(std::pow(fromMiddle.x / arena->radius.x, 2.0f) + std::pow(fromMiddle.y / arena->radius.y, 2.0f), 1.0f)
                << "inside the arena";
            continue;
        }

        EXPECT_LT(fromMiddle.Length(), 0.1f) << "the ball lies in the middle of the arena";
        BallGameManager* manager = BallGameManager::Instance();
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(manager->IsRunning());
        EXPECT_EQ(manager->GetBall(), &ball);
        CameraRig* rig = rt.FindObjectOfType<CameraRig>();
        ASSERT_NE(rig, nullptr);
        ASSERT_NE(rig->targetGroup.Get(), nullptr);
        EXPECT_GE(rig->targetGroup->FindMember(&ball.GetTransform()), 0) << "the camera keeps the ball in view";

        int milestones = Mathf::RoundToInt(manager->MaximumPossession() / manager->PossessionStep());
        EXPECT_EQ(milestones, 10);
        const Device& device = rt.Static<Device>();
        std::vector<ScreenRect> bars;
        std::set<std::tuple<float, float, float>> colours;
        ASSERT_EQ(hud->playerToPossessionUI.size(), size_t(mode.capacity));
        for (const Ref<Player>& ref : PvpManager::Instance()->PlayerList()) {
            Player* figure = ref.Get();
            ASSERT_NE(figure, nullptr);
            SCOPED_TRACE(figure->IsMine() ? "own figure" : "other figure");
            PlayerPossessionUI* bar = hud->PossessionUIOf(figure);
            ASSERT_NE(bar, nullptr);
            ASSERT_NE(bar->fill.Get(), nullptr);
            Color colour = PlayerColor(*figure);
            EXPECT_EQ(bar->fill->GetColor(), colour);
            colours.insert({colour.r, colour.g, colour.b});
            EXPECT_EQ(bar->separators.size(), size_t(milestones));

            RectTransform* rect = bar->GetComponent<RectTransform>();
            ASSERT_NE(rect, nullptr);
            ScreenRect whole = RectOf(*rect);
            EXPECT_GE(whole.left, 0);
            EXPECT_GE(whole.bottom, 0);
            EXPECT_LE(whole.right, float(device.ScreenWidth()));
            EXPECT_LE(whole.top, float(device.ScreenHeight()));
            // The track and the fill's area cover the slider, which lies inside the bar (under
            // the player's name).
            ASSERT_NE(bar->slider.Get(), nullptr);
            RectTransform* sliderRect = bar->slider->GetComponent<RectTransform>();
            ASSERT_NE(sliderRect, nullptr);
            ScreenRect track = RectOf(*sliderRect);
            EXPECT_TRUE(track.left >= whole.left && track.right <= whole.right && track.bottom >= whole.bottom &&
                        track.top <= whole.top);
            for (const char* part : {"Background", "Fill Area"}) {
                Transform* found = bar->slider->GetTransform().Find(part);
                ASSERT_NE(found, nullptr) << part;
                RectTransform* partRect = found->GetGameObject().GetComponent<RectTransform>();
                ASSERT_NE(partRect, nullptr) << part;
                EXPECT_PRED2(SameRect, RectOf(*partRect), track) << part;
            }
            // Whose bar it is reads before anyone holds the ball: the empty bar is tinted, the
            // label names the player, and only the own bar is marked.
            ASSERT_NE(bar->background.Get(), nullptr);
            Color empty = bar->background->GetColor();
            EXPECT_EQ((Color{empty.r, empty.g, empty.b, colour.a}), colour);
            EXPECT_GT(empty.a, 0.2f);
            ASSERT_NE(bar->label.Get(), nullptr);
            EXPECT_EQ(bar->label->GetText(), PlayerName(*figure));
            EXPECT_FALSE(bar->label->GetText().empty());
            ASSERT_NE(bar->ownMarker.Get(), nullptr);
            EXPECT_EQ(bar->ownMarker->IsActiveInHierarchy(), figure->IsMine());
            // Nothing of it (its backdrop reaches past the bar) in the top left corner, which
            // the Leave button takes: 200 x 80 px at the 1280 x 720 reference screen.
            ASSERT_EQ(device.ScreenWidth(), 1280);
            ASSERT_EQ(device.ScreenHeight(), 720);
            for (RectTransform* drawn : bar->GetGameObject().GetComponentsInChildren<RectTransform>()) {
                ScreenRect r = RectOf(*drawn);
                EXPECT_TRUE(r.left >= LEAVE_CORNER.x || r.top <= 720 - LEAVE_CORNER.y)
                    << drawn->GetGameObject().Name() << " at " << testing::PrintToString(r);
            }
            bars.push_back(whole);
        }
        EXPECT_EQ(colours.size(), size_t(mode.capacity)) << "each figure a colour of its own";
        for (size_t a = 0; a < bars.size(); ++a)
            for (size_t b = a + 1; b < bars.size(); ++b)
                EXPECT_TRUE(bars[a].top <= bars[b].bottom || bars[b].top <= bars[a].bottom) << "bars " << a << " and " << b << " apart";
    }
}

// The scene name becomes part of the test's name, so each row needs a unique one made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Modes, MatchScenes, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<ModeScene>& info) { return std::string(info.param.scene); });

}  // namespace
