// The game's match scenes as shipped content, played by a full room of participants in one
// process: every seat gets an upright figure inside the arena and clear of the hazards, the
// scene holds its mode's managers, countdown and HUD, and the fighting figures alone punch.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameTypes.h"
#include "game/hud/ArenaCreator.h"
#include "game/hud/SmallBehaviours.h"
#include "game/hud/UIFinishScreen.h"
#include "game/hud/UIManager.h"
#include "game/lobby/NetworkManager.h"
#include "game/match/MatchStarter.h"
#include "game/match/PracticeManager.h"
#include "game/match/PvpManager.h"
#include "game/match/RoyalManager.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/LimbDetacher.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/player/Puncher.h"
#include "platform/camera/CameraRig.h"
#include "platform/camera/CameraTargetGroup.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "tests/platform/net/ClientLockstep.h"

using namespace Engine;
using Game::Scripts::Player;
using Game::Scripts::UIFinishScreen;
using Game::Scripts::AdditionalPlayerSetup::Puncher;
using Game::Scripts::Managers::RoyalManager;

namespace {

// How near a figure's middle may start to a hazard's reach: the figure spans about 1.2 units
// from its middle, and a second of room is left before anything touches.
constexpr float SAFE_DISTANCE = 2.5f;
// How far a figure reaches from its middle; it must start that far inside the arena's wall.
constexpr float FIGURE_REACH = 1.3f;

struct ModeScene {
    const char* scene;
    int capacity;
    const char* rules;     // the rules manager beside the PvpManager, if any
    bool punches;          // the figures carry hand punchers
    bool movingHazard;     // at least one hazard sweeps the arena
    const char* sentence;  // the countdown's closing line; null: any
};

const ModeScene MODES[] = {
    {"BattleRoyale", 5, "RoyalManager", false, true, nullptr},
    {"Practice", 1, "PracticeManager", false, true, nullptr},
    {"Fighting", 2, "RoyalManager", true, true, nullptr},
    {"Pvp", 2, "RoyalManager", false, true, "Catch the ball!"},
};

void PrintTo(const ModeScene& mode, std::ostream* out) { *out << mode.scene; }

// The farthest a hazard's colliders reach from its middle: a turning hazard sweeps that circle.
float HazardReach(const LimbDetacher& hazard) {
    float reach = 0;
    const GameObject& object = hazard.GetGameObject();
    for (const CircleCollider2D* c : object.GetComponents<CircleCollider2D>()) reach = std::max(reach, c->GetRadius());
    for (const BoxCollider2D* b : object.GetComponents<BoxCollider2D>()) reach = std::max(reach, b->GetSize().Length() / 2);
    return reach;
}

class MatchScenes : public NetTest::ClientLockstep, public ::testing::WithParamInterface<ModeScene> {
protected:
    std::shared_ptr<ComponentRegistry> Registry() override { return Game::BuildGameRegistry(); }
    void Prepare(RoomClient& client) override { NetworkManager::DeclareRemoteCalls(client); }

    // A full room of the mode's capacity in the mode's scene, until the countdown has started
    // every participant's match.
    void Play(const ModeScene& mode) {
        for (int i = 0; i < mode.capacity; ++i) Add(std::string(1, char('a' + i)));
        for (auto& p : participants) Matchmake(*p, uint8_t(mode.capacity));
        {
            Runtime::Scope scope(participants[0]->Rt());
            participants[0]->Client().LoadLevel(mode.scene);
        }
        ASSERT_TRUE(FramesUntil(
            [&] {
                for (auto& p : participants) {
                    Runtime::Scope scope(p->Rt());
                    PvpManager* pvp = PvpManager::Instance();
                    if (!pvp || !pvp->IsRunning() || pvp->PlayerList().size() != size_t(mode.capacity)) return false;
                }
                return true;
            },
            1200))
            << "every participant sees the whole room's figures and a started match";
    }
};

TEST_P(MatchScenes, EverySeatGetsAnUprightFigureInsideTheArenaAndClearOfTheHazards) {
    const ModeScene& mode = GetParam();
    {
        ASSERT_NO_FATAL_FAILURE(Play(mode));
        Runtime& host = participants[0]->Rt();
        Runtime::Scope scope(host);

        ArenaCreator* arena = host.FindObjectOfType<ArenaCreator>();
        ASSERT_NE(arena, nullptr);
        Vec2 middle = arena->GetTransform().GetPosition().XY();
        auto hazards = host.FindObjectsOfType<LimbDetacher>();
        ASSERT_FALSE(hazards.empty());
        std::set<std::pair<int, int>> places;
        for (const Ref<Player>& ref : PvpManager::Instance()->PlayerList()) {
            Player* figure = ref.Get();
            ASSERT_NE(figure, nullptr);
            Transform& root = figure->GetTransform();
            Vec2 at = root.GetPosition().XY();
            places.insert({int(std::lround(at.x * 10)), int(std::lround(at.y * 10))});
            EXPECT_GT(Vec3::Dot(root.Up(), Vec3::Up()), 0.999f) << "upright at " << at.x << ", " << at.y;

            Vec2 inArena = at - middle;
            float rx = arena->radius.x - arena->width / 2 - FIGURE_REACH;
            float ry = arena->radius.y - arena->width / 2 - FIGURE_REACH;
            EXPECT_LT(std::pow(inArena.x / rx, 2.0f) + std::pow(inArena.y / ry, 2.0f), 1.0f)
                << "the figure at " << at.x << ", " << at.y << " starts inside the arena's wall";
            for (LimbDetacher* hazard : hazards) {
                float gap = (hazard->GetTransform().GetPosition().XY() - at).Length() - HazardReach(*hazard);
                EXPECT_GE(gap, SAFE_DISTANCE) << "the figure at " << at.x << ", " << at.y << " starts beside "
                                              << hazard->GetGameObject().Name();
            }
        }
        EXPECT_EQ(places.size(), size_t(mode.capacity)) << "every seat a spawn point of its own";
        if (mode.movingHazard) {
            bool moving = std::any_of(hazards.begin(), hazards.end(),
                                      [](LimbDetacher* h) { return h->GetGameObject().GetComponent<AnimRotateZ>(); });
            EXPECT_TRUE(moving) << "a hazard that turns";
        }

        for (size_t i = 0; i < participants.size(); ++i) {
            Runtime& rt = participants[i]->Rt();
            Runtime::Scope inner(rt);
            for (Player* figure : rt.FindObjectsOfType<Player>()) {
                EXPECT_EQ(figure->Controller()->IsEnabled(), figure->IsMine()) << "only the own figure is driven";
                auto punchers = figure->GetGameObject().GetComponentsInChildren<Puncher>();
                EXPECT_EQ(!punchers.empty(), mode.punches);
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
        EXPECT_EQ(RoyalManager::Instance() != nullptr, std::string(mode.rules) == "RoyalManager");
        EXPECT_EQ(PracticeManager::Instance() != nullptr, std::string(mode.rules) == "PracticeManager");
        std::set<int> views;
        for (IGameManager* manager : rt.FindObjectsOfType<IGameManager>()) {
            auto* component = dynamic_cast<Component*>(manager);
            ASSERT_NE(component, nullptr);
            NetworkView* view = component->GetComponent<NetworkView>();
            ASSERT_NE(view, nullptr) << component->GetGameObject().Name() << ": the match end is a call on its view";
            EXPECT_TRUE(views.insert(view->ViewID()).second) << "each manager a view of its own";
        }

        const GameSetupSettings* settings = pvp->Settings();
        ASSERT_NE(settings, nullptr);
        GameSetupSettings defaults;
        EXPECT_FLOAT_EQ(settings->CameraViewRadius, defaults.CameraViewRadius);
        EXPECT_FLOAT_EQ(settings->DamageInvulnerabilityTime, defaults.DamageInvulnerabilityTime);
        EXPECT_NE(settings->PlayersMaterial, nullptr);

        CameraRig* rig = rt.FindObjectOfType<CameraRig>();
        ASSERT_NE(rig, nullptr);
        ASSERT_NE(rig->targetGroup.Get(), nullptr);
        Player* own = nullptr;
        for (Player* p : rt.FindObjectsOfType<Player>())
            if (p->IsMine()) own = p;
        ASSERT_NE(own, nullptr);
        EXPECT_GE(rig->targetGroup->FindMember(own->CameraTarget()), 0) << "the camera keeps the own figure in view";

        MatchStarter* starter = rt.FindObjectOfType<MatchStarter>();
        ASSERT_NE(starter, nullptr);
        EXPECT_NE(starter->canvasGroup.Get(), nullptr);
        ASSERT_NE(starter->textComponent.Get(), nullptr);
        if (mode.sentence) {
            EXPECT_EQ(starter->initialSentence, mode.sentence);
        }

        UIManager* hud = UIManager::Instance();
        ASSERT_NE(hud, nullptr);
        Transform& hudRoot = hud->GetTransform();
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
            if (other == hudCanvas || other->GetTransform().GetParent() != nullptr) continue;
            EXPECT_GT(hudCanvas->GetSortingOrder(), other->GetSortingOrder())
                << "the finish screens draw above " << other->GetGameObject().Name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MatchScenes, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<ModeScene>& info) { return std::string(info.param.scene); });

}  // namespace
