#pragma once
// Small match scenes for the match tests, built as JSON in code: a "Game Manager" with the
// PvpManager, optional rules managers on objects of their own, a camera target group, spawn
// points, and the countdown overlay. Figures come from a small template ("templates/Figure":
// a torso and one limb, so one detachment kills it) with two setup probes on its root and one
// on a child. MatchLockstep plays such scenes between participants of one in-process room.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/core/CoreTypes.h"
#include "game/core/GameEvents.h"
#include "game/lobby/NetworkManager.h"
#include "game/match/MatchStarter.h"
#include "game/match/MatchTypes.h"
#include "game/match/PracticeManager.h"
#include "game/match/PvpManager.h"
#include "game/match/RoyalManager.h"
#include "game/player/IPlayerSetuper.h"
#include "game/player/Limb.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerTypes.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/camera/CameraTargetGroup.h"
#include "platform/camera/CameraTypes.h"
#include "platform/net/NetTypesRegistry.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/UiRegistry.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/platform/net/ClientLockstep.h"
#include "tests/support/Harness.h"

namespace MatchKit {

using namespace Engine;
using Game::Scripts::Player;
using Game::Scripts::Managers::RoyalManager;
using Json = nlohmann::ordered_json;

// Every Setup() call of the probes on this participant: "label@view id".
struct SetupCalls {
    std::vector<std::string> calls;
};

// A setup step that records its calls.
class SetupProbe : public Behaviour, public Game::Scripts::AdditionalPlayerSetup::IPlayerSetuper {
public:
    std::string label;
    void Setup() override {
        NetworkView* view = NetworkView::Get(*this);
        GetRuntime().Static<SetupCalls>().calls.push_back(label + "@" + std::to_string(view ? view->ViewID() : 0));
    }
    void VisitFields(FieldVisitor& v) { v.Field("label", label); }
};

inline std::shared_ptr<ComponentRegistry> Registry() {
    auto registry = std::make_shared<ComponentRegistry>();
    RegisterPhysicsTypes(*registry);
    RegisterRenderTypes(*registry);
    RegisterNetTypes(*registry);
    RegisterCameraTypes(*registry);
    RegisterUiTypes(*registry);
    Game::RegisterCoreTypes(*registry);
    RegisterPlayerTypes(*registry);
    Game::RegisterMatchTypes(*registry);
    registry->Register<SetupProbe>("SetupProbe");
    return registry;
}

inline Json Body(const std::string& name, Vec2 at, Vec2 size, bool limb) {
    Json components = Json::array({
        {{"type", "Rigidbody2D"}, {"fields", {{"gravityScale", 0}}}},
        {{"type", "BoxCollider2D"}, {"fields", {{"size", {size.x, size.y}}}}},
    });
    if (limb) {
        components.push_back({{"type", "NetworkView"}});
        components.push_back({{"type", "Limb"}});
    }
    return {{"name", name}, {"position", {at.x, at.y}}, {"components", components}};
}

inline std::string FigureTemplate() {
    Json root = {
        {"name", "Figure"},
        {"components",
         Json::array({
             {{"type", "NetworkView"}},
             {{"type", "SetupProbe"}, {"fields", {{"label", "first"}}}},
             {{"type", "Player"},
              {"fields",
               {{"_cameraTarget", {{"ref", "Figure/Ragdoll/Torso"}}},
                {"_playerController", {{"ref", "Figure"}}},
                {"_limbController", {{"ref", "Figure/LimbController"}}}}}},
             {{"type", "PlayerController"},
              {"fields",
               {{"ragdollContainer", {{"ref", "Figure/Ragdoll"}}},
                {"lineRenderer", {{"ref", "Figure/DragLine"}}},
                {"limbController", {{"ref", "Figure/LimbController"}}}}}},
             {{"type", "SetupProbe"}, {"fields", {{"label", "second"}}}},
         })},
        {"children",
         Json::array({
             {{"name", "Ragdoll"},
              {"components", Json::array({{{"type", "SetupProbe"}, {"fields", {{"label", "child"}}}}})},
              {"children", Json::array({Body("Torso", {0, 0}, {0.5f, 1}, false), Body("Arm", {0.6f, 0}, {0.2f, 0.6f}, true)})}},
             {{"name", "LimbController"}, {"components", Json::array({{{"type", "LimbController"}}})}},
             {{"name", "DragLine"}, {"components", Json::array({{{"type", "LineRenderer"}, {"enabled", false}}})}},
         })},
    };
    return Json{{"object", root}}.dump();
}

struct Spawn {
    Vec2 position;
    float degrees = 0;  // about the view axis
};

// What a test scene holds. Managers get scene view ids from 1 in the order they appear.
struct SceneOptions {
    std::vector<std::string> rules;  // rules managers beside the PvpManager, each on its own object
    std::optional<int> timer = 0;    // none: the countdown's default
    std::optional<std::string> sentence;
    bool playerTemplate = true;
    std::vector<Spawn> spawns = {{{-6, 0}, 0}, {{0, 0}, 0}, {{6, 0}, 0}};

    SceneOptions& Rules(std::vector<std::string> r) { return rules = std::move(r), *this; }
    SceneOptions& Timer(std::optional<int> t) { return timer = t, *this; }
    SceneOptions& Sentence(std::string s) { return sentence = std::move(s), *this; }
    SceneOptions& NoPlayerTemplate() { return playerTemplate = false, *this; }
    SceneOptions& Spawns(std::vector<Spawn> s) { return spawns = std::move(s), *this; }
};

inline std::string MatchScene(const SceneOptions& options) {
    Json pvp = {{"_targetGroup", {{"ref", "Camera Group"}}}, {"_settings", "Match/Setup"}};
    if (options.playerTemplate) pvp["_playerTemplate"] = "templates/Figure";
    Json spawnRefs = Json::array();
    Json spawnObjects = Json::array();
    for (size_t i = 0; i < options.spawns.size(); ++i) {
        std::string name = "Spawn" + std::to_string(i + 1);
        spawnRefs.push_back({{"ref", "Spawns/" + name}});
        spawnObjects.push_back({{"name", name},
                                {"position", {options.spawns[i].position.x, options.spawns[i].position.y}},
                                {"rotation", options.spawns[i].degrees}});
    }
    pvp["_transformSpawns"] = spawnRefs;

    Json objects = Json::array();
    objects.push_back({{"name", "Game Manager"},
                       {"components", Json::array({{{"type", "NetworkView"}, {"fields", {{"viewID", 1}}}},
                                                   {{"type", "PvpManager"}, {"fields", pvp}}})}});
    for (size_t i = 0; i < options.rules.size(); ++i)
        objects.push_back({{"name", options.rules[i]},
                           {"components", Json::array({{{"type", "NetworkView"}, {"fields", {{"viewID", int(i) + 2}}}},
                                                       {{"type", options.rules[i]}}})}});
    objects.push_back({{"name", "Camera Group"}, {"components", Json::array({{{"type", "CameraTargetGroup"}}})}});
    objects.push_back({{"name", "Spawns"}, {"children", spawnObjects}});
    Json starter = {{"canvasGroup", {{"ref", "Overlay"}}}, {"textComponent", {{"ref", "Overlay/Count"}}}};
    if (options.timer) starter["timer"] = *options.timer;
    if (options.sentence) starter["initialSentence"] = *options.sentence;
    objects.push_back({{"name", "Overlay"},
                       {"components", Json::array({{{"type", "CanvasGroup"}}, {{"type", "MatchStarter"}, {"fields", starter}}})},
                       {"children", Json::array({{{"name", "Count"}, {"components", Json::array({{{"type", "Text"}}})}}})}});
    return Json{{"objects", objects}}.dump();
}

inline constexpr float CAMERA_VIEW_RADIUS = 3.5f;

// The files every participant gets: the figure template, the settings, the scene "Match".
inline std::map<std::string, std::string> Files(const SceneOptions& options) {
    return {
        {"templates/Figure", FigureTemplate()},
        {"settings/Match/Setup",
         Json{{"type", "GameSetupSettings"}, {"fields", {{"CameraViewRadius", CAMERA_VIEW_RADIUS}}}}.dump()},
        {"scenes/Match", MatchScene(options)},
    };
}

// The winners of every GameEnded this participant raised, in order.
struct EndRecorder {
    std::vector<Player*> winners;
    void OnGameEnded(const GameEnded& e) { winners.push_back(e.player); }
    void Subscribe() {
        auto& bus = QEventManager::EventManager::Instance();
        bus.AddListener(QEventManager::EventManager::Delegate<&EndRecorder::OnGameEnded>(this));
    }
    void Unsubscribe() {
        auto& bus = QEventManager::EventManager::Instance();
        bus.RemoveListener(QEventManager::EventManager::Delegate<&EndRecorder::OnGameEnded>(this));
    }
};

inline int ViewIdOf(const Player* player) { return player && player->View() ? player->View()->ViewID() : 0; }
inline int OwnerOf(const Player* player) { return player && player->View() ? player->View()->OwnerActorNr() : 0; }

// Participants of one room playing the scene "Match"; participant 0 is the host.
class MatchLockstep : public NetTest::ClientLockstep {
protected:
    std::shared_ptr<ComponentRegistry> Registry() override { return MatchKit::Registry(); }

    ~MatchLockstep() override {
        for (size_t i = 0; i < recorders.size(); ++i) {
            Runtime::Scope scope(P(int(i)).Rt());
            recorders[i]->Unsubscribe();
        }
    }

    // `count` participants in one room of that capacity, all in the match scene, each with a
    // GameEnded recorder. `variants` give single participants a scene of their own.
    void Room(int count, const SceneOptions& options, std::map<int, SceneOptions> variants = {}) {
        files = Files(options);
        for (int i = 0; i < count; ++i) {
            NetTest::Participant& p = Add(std::string(1, char('a' + i)));
            NetworkManager::DeclareRemoteCalls(p.Client());
            if (opener) opener(p, i);
            if (auto it = variants.find(i); it != variants.end())
                p.Rt().Static<Assets>().AddTextAsset("scenes/Match", MatchScene(it->second));
            Runtime::Scope scope(p.Rt());
            recorders.push_back(std::make_unique<EndRecorder>());
            recorders.back()->Subscribe();
        }
        for (auto& p : participants) Matchmake(*p, uint8_t(count));
        {
            Runtime::Scope scope(P(0).Rt());
            P(0).Client().LoadLevel("Match");
        }
        ASSERT_TRUE(FramesUntil([&] {
            for (auto& p : participants)
                if (p->Rt().ActiveScene().name != "Match") return false;
            return true;
        }));
    }

    NetTest::Participant& P(int i) { return *participants[size_t(i)]; }
    const std::vector<Player*>& Ended(int i) { return recorders[size_t(i)]->winners; }

    template <class T>
    T* Manager(int i) {
        Runtime::Scope scope(P(i).Rt());
        return T::Instance();
    }
    size_t Registered(int i) {
        PvpManager* pvp = Manager<PvpManager>(i);
        return pvp ? pvp->PlayerList().size() : 0;
    }
    bool EveryoneRegistered(size_t figures) {
        for (size_t i = 0; i < participants.size(); ++i)
            if (Registered(int(i)) != figures) return false;
        return true;
    }
    template <class T>
    bool EveryoneRunning() {
        for (size_t i = 0; i < participants.size(); ++i) {
            T* m = Manager<T>(int(i));
            if (!m || !m->IsRunning()) return false;
        }
        return true;
    }

    // The copy on participant `on` of the figure owned by participant `owner`.
    Player* FigureOf(int on, int owner) {
        int actor = P(owner).Client().LocalActor();
        for (Player* p : P(on).Rt().FindObjectsOfType<Player>())
            if (OwnerOf(p) == actor) return p;
        return nullptr;
    }

    // The host knocks off the only limb of `owner`'s figure: it dies there at once and on
    // everyone else when the detachment arrives.
    void Kill(int owner) {
        Player* figure = FigureOf(0, owner);
        ASSERT_NE(figure, nullptr);
        Runtime::Scope scope(P(0).Rt());
        figure->GetTransform().Find("Ragdoll/Arm")->GetGameObject().GetComponent<Limb>()->Detach({{1, 0}, 5});
    }

    bool FramesUntil(const std::function<bool()>& condition, int limit = 1200) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            Frames(1);
        }
        return condition();
    }

    std::vector<std::unique_ptr<EndRecorder>> recorders;
    // Runs on each participant right after it is added, before the room.
    std::function<void(NetTest::Participant&, int)> opener;
};

// One participant alone in an offline room (host and owner of everything) in the scene "Match".
struct OfflineMatch {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    EndRecorder ended;

    explicit OfflineMatch(const SceneOptions& options) {
        rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, MatchKit::Registry());
        for (auto& [path, text] : Files(options)) rt->Static<Assets>().AddTextAsset(path, text);
        EXPECT_TRUE(Testing::EnterOfflineRoom(rt));
        ended.Subscribe();
        rt->LoadSceneNow("Match");
    }
    ~OfflineMatch() { ended.Unsubscribe(); }

    const std::vector<Ref<Player>>& Players() { return PvpManager::Instance()->PlayerList(); }
    // Steps frames until the condition holds; false after `limit` frames.
    bool StepUntil(const std::function<bool()>& condition, int limit = 1200) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) return true;
            rt.Step();
        }
        return condition();
    }
};

}  // namespace MatchKit
