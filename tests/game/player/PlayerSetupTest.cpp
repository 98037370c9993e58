/*
 * Checks that the setup steps of a figure bring the settings to every copy of it: the physics
 * material, the invulnerability time and the punchers' force. The networked tests put several
 * participants in one room, let each create a figure, call Setup on the copies and run frames so
 * that the remote calls can arrive. A counting version of the general step shows how often a call
 * reached each copy. The offline test looks at which settings are used, those offered by an object
 * in the scene or the project's asset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player/GameSetupSettings.h"
#include "game/player/GameSetupSettingsSource.h"
#include "game/player/PlayerFightingModeSetuper.h"
#include "game/player/PlayerGeneralSetuper.h"
#include "game/player/Puncher.h"
#include "platform/physics/Collider2D.h"
#include "tests/game/player/FigureKit.h"
#include "tests/platform/net/ClientLockstep.h"

using namespace Engine;
using namespace Engine::NetTest;
using Game::Scripts::Player;
using Game::Scripts::AdditionalPlayerSetup::IPlayerSetuper;
using Game::Scripts::AdditionalPlayerSetup::PlayerFightingModeSetuper;
using Game::Scripts::AdditionalPlayerSetup::PlayerGeneralSetuper;
using Game::Scripts::AdditionalPlayerSetup::Puncher;

namespace {

// The general setup step of the Player template, counting the "SetupRPC" calls that reach it
// from its creation on (a late arrival gets the buffered call in the frame its copy appears).
struct CountingSetuper : PlayerGeneralSetuper {
    // Kept per copy of a figure, so each participant has its own count for every figure it sees.
    int runs = 0;
    void CountRun() { ++runs; }
    // The base class wakes first, then the counter is registered on this copy's view under the
    // same call name. A copy without a view counts nothing and stays at 0.
    void Awake() override {
        PlayerGeneralSetuper::Awake();
        if (NetworkView* view = NetworkView::Get(*this))
            view->RegisterRpc("SetupRPC", this, &CountingSetuper::CountRun);
    }
};

// Participants in one room, each creating its own figure from the Player template; each runs
// the setup steps of every figure it has, as the match manager does at registration.
class PlayerSetupTest : public ClientLockstep {
protected:
    PlayerSetupTest() { files["scenes/Arena"] = R"({"objects": [{"name": "Floor"}]})"; }
    std::shared_ptr<ComponentRegistry> Registry() override {
        auto registry = FigureKit::Registry();
        // Registered under the base class's name, so a template that asks for PlayerGeneralSetuper
        // gets the counting one and GetComponent<CountingSetuper> finds it.
        registry->Register<CountingSetuper>("PlayerGeneralSetuper");
        return registry;
    }

    // The index is the order of joining: P(0) joined first.
    Participant& P(int i) { return *participants[size_t(i)]; }

    void Join(const std::string& name, uint8_t capacity) {
        Participant& p = Add(name);
        NetworkManager::DeclareRemoteCalls(p.Client());
        Matchmake(p, capacity);
        // Only the first to join loads the level; the size is 1 for it because Add has already
        // run. The remote calls are declared before matchmaking, so they are known by the time the
        // client enters the room.
        if (participants.size() == 1) p.Client().LoadLevel("Arena");
        Frames(4);
    }
    void CreateFigure(Participant& p, const char* templateName = "Player") {
        {
            // Makes p's runtime the current one while the figure is created. The inner block
            // closes the scope again before the frames run.
            Runtime::Scope scope(p.Rt());
            p.Client().Instantiate(templateName, Vec3{float(participants.size()) * 4, 0, 0}, Quat::Identity());
        }
        Frames(4);
    }
    // What the match manager does when it registers a figure.
    static void SetUp(Participant& on, Player* figure) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(figure, nullptr);
        Runtime::Scope scope(on.Rt());
        // Runs whatever steps the template carries, found through the interface, so the same
        // helper serves the general and the fighting step.
        for (IPlayerSetuper* step : figure->GetGameObject().GetComponents<IPlayerSetuper>()) step->Setup();
    }
    static Player* FigureOf(Participant& on, Participant& owner) {
        // A copy is matched by the actor number that owns its view, as seen in the runtime of
        // `on`. Figures without a view are skipped, and null means that `on` has no copy.
        for (Player* p : on.Rt().FindObjectsOfType<Player>())
            if (p->View() && p->View()->OwnerActorNr() == owner.Client().LocalActor()) return p;
        return nullptr;
    }
    static const GameSetupSettings& SettingsOf(Participant& p) {
        // Looked up in the participant's own runtime, so each one is compared with the settings it
        // would find itself.
        Runtime::Scope scope(p.Rt());
        const GameSetupSettings* settings = GameSetupSettingsSource::Find(p.Rt());
        EXPECT_NE(settings, nullptr);
        EXPECT_NE(settings->PlayersMaterial, nullptr) << "the project's settings name a material";
        return *settings;
    }
    // Parts of the figure whose body or collider lacks the material.
    static std::vector<std::string> WithoutMaterial(Player& figure, const PhysicsMaterial2D* material) {
        // Names are returned instead of a yes or no, so that a failed comparison with the empty
        // list shows which parts are wrong. With a null material the list holds the parts that do
        // have one.
        std::vector<std::string> out;
        for (Rigidbody2D* body : figure.GetGameObject().GetComponentsInChildren<Rigidbody2D>())
            if (body->GetSharedMaterial() != material) out.push_back(body->GetGameObject().Name() + " body");
        for (Collider2D* collider : figure.GetGameObject().GetComponentsInChildren<Collider2D>())
            if (collider->GetSharedMaterial() != material)
                out.push_back(collider->GetGameObject().Name() + " collider");
        return out;
    }
};

}  // namespace

TEST_F(PlayerSetupTest, EveryParticipantSetsUpEveryFigureOnceALateArrivalThroughTheRoomsBuffer) {
    Join("a", 3);
    Join("b", 3);
    CreateFigure(P(0));
    CreateFigure(P(1));
    // Four setups run here, two for each figure, but each copy must end with one run. A setup on
    // someone else's copy must therefore not send a second call.
    for (int on = 0; on < 2; ++on)
        for (int owner = 0; owner < 2; ++owner) SetUp(P(on), FigureOf(P(on), P(owner)));
    Frames(4);

    Join("c", 3);  // after both setups went out
    ASSERT_EQ(P(2).Rt().FindObjectsOfType<Player>().size(), 2u) << "c has copies of a's and b's figures";
    for (int owner = 0; owner < 2; ++owner) SetUp(P(2), FigureOf(P(2), P(owner)));  // nothing for c to send
    CreateFigure(P(2));
    // The figure of c is set up on all three participants, now with everybody present for the
    // call.
    for (int on = 0; on < 3; ++on) SetUp(P(on), FigureOf(P(on), P(2)));
    Frames(4);

    for (int on = 0; on < 3; ++on) {
        const GameSetupSettings& settings = SettingsOf(P(on));
        for (int owner = 0; owner < 3; ++owner) {
            Player* figure = FigureOf(P(on), P(owner));
            // For owner 1 on participant 0 this reads "b's figure on a".
            std::string what = std::string(1, char('a' + owner)) + "'s figure on " + char('a' + on);
            ASSERT_NE(figure, nullptr) << what;
            auto* setuper = figure->GetGameObject().GetComponent<CountingSetuper>();
            ASSERT_NE(setuper, nullptr) << what;
            // 0 would mean that the call never arrived; 2 would mean that it was sent twice or
            // delivered both live and from the buffer.
            EXPECT_EQ(setuper->runs, 1) << what;
            EXPECT_FLOAT_EQ(figure->InvulnerabilityTime(), settings.DamageInvulnerabilityTime) << what;
            EXPECT_EQ(WithoutMaterial(*figure, settings.PlayersMaterial), std::vector<std::string>{}) << what;
        }
    }
}

TEST_F(PlayerSetupTest, ASetupRPCFromSomeoneOtherThanTheOwnerIsDropped) {
    Join("a", 2);
    Join("b", 2);
    CreateFigure(P(0));
    Player* atHost = FigureOf(P(0), P(0));
    Player* atGuest = FigureOf(P(1), P(0));
    ASSERT_TRUE(atHost && atGuest);
    {
        Runtime::Scope scope(P(1).Rt());
        // The guest sends the call through its copy of the host's figure. Its target is the
        // others, so it goes to the host, who owns the figure.
        atGuest->GetGameObject().GetComponent<NetworkView>()->RPC("SetupRPC", RpcTarget::Others);
    }
    Frames(4);
    EXPECT_TRUE(P(0).Rt().Log().Contains("dropped remote call 'SetupRPC'"));
    EXPECT_EQ(atHost->GetGameObject().GetComponent<CountingSetuper>()->runs, 0);
    // The time is still 0 because the host's figure was never initialised: no setup ran on it, and
    // the dropped call must not do so either.
    EXPECT_FLOAT_EQ(atHost->InvulnerabilityTime(), 0);
    EXPECT_EQ(WithoutMaterial(*atHost, nullptr), std::vector<std::string>{}) << "no material was put on";
}

TEST_F(PlayerSetupTest, TheFightingStepTellsTheHandPunchersTheirFigureAndForce) {
    Join("a", 1);
    CreateFigure(P(0), "PlayerFighter");
    Player* figure = FigureOf(P(0), P(0));
    ASSERT_NE(figure, nullptr);
    auto* fighting = figure->GetGameObject().GetComponent<PlayerFightingModeSetuper>();
    ASSERT_NE(fighting, nullptr);
    // Set before the step runs, because the step passes the value on to the punchers.
    fighting->_additionalForce = 14;
    SetUp(P(0), figure);
    std::vector<std::string> punching;
    for (Puncher* puncher : figure->GetGameObject().GetComponentsInChildren<Puncher>()) {
        punching.push_back(puncher->GetGameObject().Name());
        EXPECT_EQ(puncher->myPlayer.Get(), figure);
        EXPECT_FLOAT_EQ(puncher->additionalForce, 14);
    }
    // The comparison covers number and order, so a puncher on another part would fail it too.
    EXPECT_EQ(punching, (std::vector<std::string>{"HandLeft", "HandRight"}));
}

namespace {

// Stands in for the scene's match manager, which carries the match's settings.
struct SettingsHolder : Behaviour {};

using PlayerSetupOfflineTest = FigureKit::OfflineScene;

}  // namespace

TEST_F(PlayerSetupOfflineTest, TheSettingsTheScenesManagerOffersWinOverTheProjectsAssetWhileItLives) {
    RoomClient& client = rt->Static<RoomClient>();
    // The client needs a frame before it can create a room and another to be in it; only then is
    // the figure instantiated through it.
    Steps(1);
    client.CreateRoom("", RoomOptions{1, true, true});
    Steps(1);
    ASSERT_TRUE(client.InRoom());
    Player* figure = client.Instantiate("Player", {0, 0, 0}, Quat::Identity())->GetComponent<Player>();
    auto* setup = figure->GetGameObject().GetComponent<PlayerGeneralSetuper>();
    ASSERT_NE(setup, nullptr);

    PhysicsMaterial2D ice;
    GameSetupSettings match;
    // Both `ice` and `match` are locals handed on by address, so they must stay in place for as
    // long as the figure or the source refers to them. The second setup puts the project's
    // material in place of `ice`.
    match.PlayersMaterial = &ice;
    match.DamageInvulnerabilityTime = 7;
    GameObject& manager = rt->CreateGameObject("Game Manager");
    // The offer is tied to a component on the manager, so it ends with that object.
    GameSetupSettingsSource::Offer(manager.AddComponent<SettingsHolder>(), &match);
    setup->Setup();
    EXPECT_FLOAT_EQ(figure->InvulnerabilityTime(), 7);
    for (Rigidbody2D* body : figure->GetGameObject().GetComponentsInChildren<Rigidbody2D>())
        EXPECT_EQ(body->GetSharedMaterial(), &ice) << body->GetGameObject().Name();

    rt->Destroy(manager);
    // The step lets the destruction take effect before the settings are looked up again.
    Steps(1);
    setup->Setup();
    const auto* project = rt->Static<Assets>().LoadSettings<GameSetupSettings>("GameSetupSettings");
    ASSERT_NE(project, nullptr);
    // Setup is run a second time on the same figure, so it must replace the 7 and the material
    // left by the first run.
    EXPECT_FLOAT_EQ(figure->InvulnerabilityTime(), project->DamageInvulnerabilityTime);
    for (Collider2D* collider : figure->GetGameObject().GetComponentsInChildren<Collider2D>())
        EXPECT_EQ(collider->GetSharedMaterial(), project->PlayersMaterial) << collider->GetGameObject().Name();
}
