#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "tests/game/player/FigureKit.h"
#include "tests/platform/net/ClientLockstep.h"
#include "tests/support/Found.h"

using namespace Engine;
using namespace Engine::NetTest;
using FigureKit::BusRecorder;
using Game::Scripts::Player;

namespace {

// Counts the "OnDetachedRPC" calls its limb's view receives.
struct RpcCounter : Behaviour {
    int calls = 0;
    void OnDetachedRPC(Vec2, float) { ++calls; }
};

// Participants in one room, each with its own figure created over the network from the
// Player template (a is the host).
class ReplicationTest : public ClientLockstep {
protected:
    ReplicationTest() { files["scenes/Arena"] = R"({"objects": [{"name": "Floor"}]})"; }
    std::shared_ptr<ComponentRegistry> Registry() override { return FigureKit::Registry(); }
    // Who may send a limb's detachment comes from the game's table of remote calls.
    void Prepare(RoomClient& client) override { NetworkManager::DeclareRemoteCalls(client); }

    // Frames until DONE holds, at most MAX_FRAMES; whether it came to hold.
    bool FramesUntil(const std::function<bool()>& done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frames();
        return done();
    }

    void Room(int count) {
        for (int i = 0; i < count; ++i) Add(std::string(1, char('a' + i)));
        for (auto& p : participants) Matchmake(*p, uint8_t(count));
        participants[0]->Client().LoadLevel("Arena");
        ASSERT_TRUE(FramesUntil([&] {
            for (auto& p : participants)
                if (!p->Rt().FindGameObject("Floor")) return false;
            return true;
        })) << "everybody loads the arena";
        for (size_t i = 0; i < participants.size(); ++i) {
            Runtime::Scope scope(participants[i]->Rt());
            participants[i]->Client().Instantiate("Player", Vec3{float(i) * 4, 0, 0}, Quat::Identity());
        }
        ASSERT_TRUE(FramesUntil([&] {
            for (auto& p : participants)
                if (p->Rt().FindObjectsOfType<Player>().size() != size_t(count)) return false;
            return true;
        })) << "everybody has every figure";
    }
    Participant& P(int i) { return *participants[size_t(i)]; }

    // The copy on participant `on` of the figure owned by participant `owner`.
    static Player* FindFigure(Participant& on, Participant& owner) {
        for (Player* p : on.Rt().FindObjectsOfType<Player>())
            if (p->View() && p->View()->OwnerActorNr() == owner.Client().LocalActor()) return p;
        return nullptr;
    }
    static Player& FigureOf(Participant& on, Participant& owner) {
        return Testing::Found(FindFigure(on, owner), "the figure of " + owner.Client().NickName + " at " + on.Rt().ParticipantName());
    }
    static Limb& LimbOf(Player& figure, const std::string& name) {
        return Testing::ComponentAt<Limb>(figure.GetTransform(), "Ragdoll/" + name);
    }
    // "name:detached/hinge" of every limb of the figure.
    static std::set<std::string> LimbStates(Player& figure) {
        std::set<std::string> out;
        for (Limb* limb : figure.GetGameObject().GetComponentsInChildren<Limb>(true)) {
            bool hinge = limb->HingeJoint() && limb->HingeJoint()->IsEnabled();
            out.insert(limb->GetGameObject().Name() + (limb->IsDetached() ? ":off" : ":on") + (hinge ? "/hinge" : "/loose"));
        }
        return out;
    }
    static int DetachedCount(Player& figure) {
        int n = 0;
        for (Limb* limb : figure.GetGameObject().GetComponentsInChildren<Limb>(true)) n += limb->IsDetached();
        return n;
    }
    void Detach(Participant& on, Player& figure, const std::string& limb, Vec2 direction, float force) {
        Runtime::Scope scope(on.Rt());
        LimbOf(figure, limb).Detach({direction, force});
    }
};

}  // namespace

TEST_F(ReplicationTest, EveryParticipantHearsOnePlayerSpawnedPerFigure) {
    std::vector<std::unique_ptr<BusRecorder>> buses;
    for (int i = 0; i < 3; ++i) Add(std::string(1, char('a' + i)));
    for (auto& p : participants) {
        Runtime::Scope scope(p->Rt());
        buses.push_back(std::make_unique<BusRecorder>());
        buses.back()->Subscribe();
    }
    for (auto& p : participants) Matchmake(*p, 3);
    for (size_t i = 0; i < participants.size(); ++i) {
        Runtime::Scope scope(participants[i]->Rt());
        participants[i]->Client().Instantiate("Player", Vec3{float(i) * 4, 0, 0}, Quat::Identity());
    }
    FramesUntil([&] {
        for (auto& bus : buses)
            if (bus->spawned.size() < 3) return false;
        return true;
    });
    Frames();  // and no more than one each
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(buses[i]->spawned.size(), 3u) << "participant " << i;
        std::set<Player*> distinct(buses[i]->spawned.begin(), buses[i]->spawned.end());
        EXPECT_EQ(distinct.size(), 3u);
    }
}

TEST_F(ReplicationTest, TheHostsDetachmentsReachEveryoneAndEndInTheSameLimbs) {
    Room(2);
    Player* guestAtHost = &FigureOf(P(0), P(1));
    Player* guestAtGuest = &FigureOf(P(1), P(1));
    Player* hostAtHost = &FigureOf(P(0), P(0));
    Player* hostAtGuest = &FigureOf(P(1), P(0));
    ASSERT_NE(guestAtHost, guestAtGuest);

    std::map<std::string, RpcCounter*> received;
    {
        Runtime::Scope scope(P(1).Rt());
        for (Limb* limb : guestAtGuest->GetGameObject().GetComponentsInChildren<Limb>()) {
            auto& counter = limb->GetGameObject().AddComponent<RpcCounter>();
            Testing::Found(limb->View(), "the view of " + limb->GetGameObject().Name())
                .RegisterRpc("OnDetachedRPC", &counter, &RpcCounter::OnDetachedRPC);
            received[limb->GetGameObject().Name()] = &counter;
        }
    }
    Detach(P(0), *guestAtHost, "HandLeft", {0, -1}, 12);        // a leaf: its lower arm goes too
    Detach(P(0), *hostAtHost, "UpperLegRight", {1, 0}, 15);     // a chain of three
    EXPECT_EQ(DetachedCount(*guestAtGuest), 0) << "nothing arrives before the next frame";
    FramesUntil([&] { return DetachedCount(*guestAtGuest) == 2 && DetachedCount(*hostAtGuest) == 3; });
    EXPECT_EQ(DetachedCount(*guestAtHost), 2);
    EXPECT_EQ(LimbStates(*guestAtGuest), LimbStates(*guestAtHost));
    for (auto& [name, counter] : received)
        EXPECT_EQ(counter->calls, name == "HandLeft" || name == "LowerArmLeft" ? 1 : 0) << "one call per detached limb: " << name;
    EXPECT_EQ(DetachedCount(*hostAtHost), 3);
    EXPECT_EQ(LimbStates(*hostAtGuest), LimbStates(*hostAtHost));
    EXPECT_FALSE(P(1).Rt().Log().Contains("dropped remote call"));
}

TEST_F(ReplicationTest, ANonHostsDirectDetachStaysLocal) {
    Room(2);
    Player* own = &FigureOf(P(1), P(1));
    Player* atHost = &FigureOf(P(0), P(1));
    Detach(P(1), *own, "UpperArmRight", {1, 0}, 10);
    EXPECT_EQ(DetachedCount(*own), 3);
    Frames(4);
    EXPECT_EQ(DetachedCount(*atHost), 0);
}

TEST_F(ReplicationTest, AnOnDetachedRPCFromANonHostIsDropped) {
    Room(2);
    Player* target = &FigureOf(P(1), P(0));  // the host's figure, as the guest sees it
    {
        Runtime::Scope scope(P(1).Rt());
        Testing::Found(LimbOf(*target, "UpperArmLeft").View(), "the limb's view")
            .RPC("OnDetachedRPC", RpcTarget::Others, Vec2{1, 0}, 50.0f);
    }
    FramesUntil([&] { return P(0).Rt().Log().Contains("dropped remote call"); });
    Player* atHost = &FigureOf(P(0), P(0));
    EXPECT_EQ(DetachedCount(*atHost), 0);
    EXPECT_TRUE(P(0).Rt().Log().Contains("dropped remote call 'OnDetachedRPC'"));
}

TEST_F(ReplicationTest, ControlStartsOnlyOnTheOwnersCopy) {
    Room(2);
    Player* remote = &FigureOf(P(0), P(1));
    Player* own = &FigureOf(P(0), P(0));
    Runtime::Scope scope(P(0).Rt());
    remote->SetControlling(true);
    own->SetControlling(true);
    EXPECT_FALSE(Testing::Found(remote->Controller(), "the remote copy's controller").IsEnabled());
    EXPECT_TRUE(Testing::Found(own->Controller(), "the own figure's controller").IsEnabled());
}

TEST_F(ReplicationTest, ARemoteCopyFollowsTheOwnersBodies) {
    Room(2);
    Player* own = &FigureOf(P(1), P(1));
    Player* copy = &FigureOf(P(0), P(1));
    {
        Runtime::Scope scope(P(1).Rt());
        for (Rigidbody2D* body : own->GetGameObject().GetComponentsInChildren<Rigidbody2D>())
            body->SetPosition(body->GetPosition() + Vec2{0, 1});
    }
    Frames(120);  // two seconds: the correction runs at up to 1 unit per second
    auto ownBodies = own->GetGameObject().GetComponentsInChildren<Rigidbody2D>();
    auto copyBodies = copy->GetGameObject().GetComponentsInChildren<Rigidbody2D>();
    ASSERT_EQ(ownBodies.size(), copyBodies.size());
    for (size_t i = 0; i < ownBodies.size(); ++i) {
        Vec2 d = ownBodies[i]->GetPosition() - copyBodies[i]->GetPosition();
        EXPECT_LT(d.Length(), 0.05f) << ownBodies[i]->GetGameObject().Name();
        EXPECT_NEAR(copyBodies[i]->GetRotation(), ownBodies[i]->GetRotation(), 0.5f) << ownBodies[i]->GetGameObject().Name();
    }
}
