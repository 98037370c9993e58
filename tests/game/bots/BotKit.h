#pragma once
// Runs for the driver tests, in simulated time: one participant alone in an offline room, or a
// pair of participants in one room of the in-process room server, in a shipped scene or in
// "BallArena", a small ball match built here (the shipped figure and ball templates, an arena,
// one hazard, a PvpManager beside a BallGameManager, no countdown). The driver under test
// plays the first participant's figure; the other participant never touches its pointer.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/GameTypes.h"
#include "game/bots/BotDrivers.h"
#include "game/lobby/NetworkManager.h"
#include "game/player/LimbController.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "platform/assets/Assets.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/platform/net/ClientLockstep.h"
#include "tests/support/Harness.h"

namespace BotKit {

using namespace Engine;
using Game::Scripts::Player;
using Json = nlohmann::ordered_json;

inline constexpr float FRAME = 1.0f / 60.0f;
inline constexpr Vec2 BALL_SPAWN = {0, 1.5f};

inline Json Object(const std::string& name, Json components, Vec2 at = {}, const char* layer = nullptr) {
    Json object = {{"name", name}, {"position", {at.x, at.y}}, {"components", std::move(components)}};
    if (layer) object["layer"] = layer;
    return object;
}

// A ball match of two seats that ends at `maximumPossession` seconds of holding.
inline std::string BallArena(float maximumPossession) {
    Json objects = Json::array();
    Json camera = Object("Main Camera",
                         Json::array({{{"type", "Camera"}, {"fields", {{"orthographicSize", 7}}}},
                                      {{"type", "CameraRig"},
                                       {"fields",
                                        {{"targetGroup", {{"ref", "Camera Group"}}},
                                         {"camera", {{"ref", "Main Camera"}}},
                                         {"minOrthographicSize", 6},
                                         {"maxOrthographicSize", 10}}}}}));
    camera["position"] = {0, 0, -10};
    objects.push_back(camera);
    objects.push_back(Object("Camera Group", Json::array({{{"type", "CameraTargetGroup"}}})));
    objects.push_back(Object("Arena",
                             Json::array({{{"type", "LineRenderer"}},
                                          {{"type", "EdgeCollider2D"}},
                                          {{"type", "ArenaCreator"},
                                           {"fields",
                                            {{"radius", {9, 5.5}},
                                             {"width", 0.5},
                                             {"rotationAngle", 0},
                                             {"resolution", 200},
                                             {"lineRenderer", {{"ref", "Arena"}}},
                                             {"edgeCollider", {{"ref", "Arena"}}}}}}}),
                             {}, "Arena"));
    Json catchAll = {{"type", "BoxCollider2D"}, {"fields", {{"size", {200, 200}}, {"isTrigger", true}}}};
    Json catcher = Object("Pointer Catcher", Json::array({catchAll}), {}, "Pointer");
    catcher["position"] = {0, 0, 1};
    objects.push_back(catcher);
    objects.push_back({{"name", "Spawns"},
                       {"children", Json::array({{{"name", "Spawn1"}, {"position", {-5, 0}}},
                                                 {{"name", "Spawn2"}, {"position", {5, 0}}}})}});
    objects.push_back(Object("Spikes",
                             Json::array({{{"type", "CircleCollider2D"}, {"fields", {{"radius", 0.6}}}},
                                          {{"type", "LimbDetacher"}}}),
                             {0, -4.1f}, "Hazard"));
    objects.push_back({{"name", "BallSpawn"}, {"position", {BALL_SPAWN.x, BALL_SPAWN.y}}});
    objects.push_back(Object("Game Manager",
                             Json::array({{{"type", "NetworkView"}, {"fields", {{"viewID", 1}}}},
                                          {{"type", "PvpManager"},
                                           {"fields",
                                            {{"_playerTemplate", "templates/Player"},
                                             {"_targetGroup", {{"ref", "Camera Group"}}},
                                             {"_settings", "GameSetupSettings"},
                                             {"_transformSpawns", Json::array({{{"ref", "Spawns/Spawn1"}},
                                                                               {{"ref", "Spawns/Spawn2"}}})}}}}})));
    objects.push_back(Object("Ball Manager",
                             Json::array({{{"type", "NetworkView"}, {"fields", {{"viewID", 2}}}},
                                          {{"type", "BallGameManager"},
                                           {"fields",
                                            {{"maximumPossession", maximumPossession},
                                             {"ballSpawn", {{"ref", "BallSpawn"}}},
                                             {"_targetGroup", {{"ref", "Camera Group"}}},
                                             {"_ballTemplate", "templates/Ball"}}}}})));
    objects.push_back({{"name", "Countdown"},
                       {"components", Json::array({{{"type", "CanvasGroup"}},
                                                   {{"type", "MatchStarter"},
                                                    {"fields",
                                                     {{"canvasGroup", {{"ref", "Countdown"}}},
                                                      {"textComponent", {{"ref", "Countdown/Count"}}},
                                                      {"timer", 0}}}}})},
                       {"children",
                        Json::array({{{"name", "Count"}, {"components", Json::array({{{"type", "Text"}}})}}})}});
    return Json{{"objects", objects}}.dump();
}

inline int ViewOf(const Player* player) { return player && player->View() ? player->View()->ViewID() : 0; }
inline int LimbsOf(const Player* player) {
    return player && player->Limbs() ? int(player->Limbs()->Limbs().size()) : 0;
}
inline Vec2 MiddleOf(const Player* player) { return player->CameraTarget()->GetPosition().XY(); }

// One participant alone in an offline room (host and owner of everything).
struct OfflineRun {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};

    // Loads the scene (a shipped one, or one of `files`) with the runtime's randomness seeded;
    // the named driver, if any, plays. False when something of it fails.
    bool Start(const std::string& scene, const std::string& driver, unsigned seed = 1,
               const std::map<std::string, std::string>& files = {}) {
        if (!rt->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry())) return false;
        for (auto& [path, text] : files) rt->Static<Assets>().AddTextAsset(path, text);
        rt->Rand().Seed(seed);
        if (!Testing::EnterOfflineRoom(rt)) return false;
        if (!driver.empty()) rt->Static<Input>().SetDriver(Game::Bots::MakeDriver(driver));
        return rt->LoadSceneNow(scene);
    }

    // The local figure once it can be played (after the countdown).
    Player* Playable() {
        for (Player* p : rt->FindObjectsOfType<Player>())
            if (p->IsMine() && p->Controller() && p->Controller()->IsEnabled()) return p;
        return nullptr;
    }
};

// Two participants of one room; participant 0 is the host.
class PairRun : public NetTest::ClientLockstep {
protected:
    std::shared_ptr<ComponentRegistry> Registry() override { return Game::BuildGameRegistry(); }
    void Prepare(RoomClient& client) override { NetworkManager::DeclareRemoteCalls(client); }

    // Both in one room of two, in `scene`; `driver` plays participant `driven`'s figure.
    // Returns once both figures are in control on both participants.
    void Play(const std::string& scene, const std::string& driver, int driven = 0, unsigned seed = 1) {
        for (int i = 0; i < 2; ++i) {
            NetTest::Participant& p = Add(std::string(1, char('a' + i)));
            p.Rt().Rand().Seed(seed + unsigned(i));
        }
        for (auto& p : participants) Matchmake(*p, 2);
        {
            Runtime::Scope scope(P(driven).Rt());
            P(driven).Rt().Static<Input>().SetDriver(Game::Bots::MakeDriver(driver));
        }
        {
            Runtime::Scope scope(P(0).Rt());
            P(0).Client().LoadLevel(scene);
        }
        ASSERT_TRUE(FramesUntil(
            [&] {
                for (int on = 0; on < 2; ++on)
                    for (int owner = 0; owner < 2; ++owner)
                        if (!FigureOf(on, owner)) return false;
                for (int i = 0; i < 2; ++i) {
                    Player* own = FigureOf(i, i);
                    if (!own->Controller() || !own->Controller()->IsEnabled()) return false;
                }
                return true;
            },
            60 * 20))
            << "both figures in control within 20 s";
    }

    NetTest::Participant& P(int i) { return *participants[size_t(i)]; }

    // The copy on participant `on` of the figure owned by participant `owner`.
    Player* FigureOf(int on, int owner) {
        int actor = P(owner).Client().LocalActor();
        for (Player* p : P(on).Rt().FindObjectsOfType<Player>())
            if (p->View() && p->View()->OwnerActorNr() == actor) return p;
        return nullptr;
    }

    // Steps until `done` holds, at most `seconds` of the game.
    bool Until(const std::function<bool()>& done, float seconds) { return FramesUntil(done, int(seconds * 60)); }
};

// A pair run outside a fixture, for tests that play several seeds, each in a room of its own.
class PairMatch : public PairRun {
public:
    void TestBody() override {}
    using PairRun::FigureOf;
    using PairRun::Play;
    using PairRun::Until;

    // One duel in `scene`, `driver` playing participant 0's figure against participant 1's
    // idle one, to the first death or `seconds` of play: which of the two died.
    void RunToDeath(const std::string& scene, const std::string& driver, unsigned seed, float seconds, bool& idleDied,
                    bool& botDied) {
        ASSERT_NO_FATAL_FAILURE(Play(scene, driver, 0, seed));
        Player* bot = FigureOf(0, 0);
        Player* idle = FigureOf(0, 1);
        Until([&] { return idle->IsDead() || bot->IsDead(); }, seconds);
        idleDied = idle->IsDead();
        botDied = bot->IsDead();
    }
};

}  // namespace BotKit
