// The runtime's room client over the in-memory network: callbacks, network creation, remote
// calls with sender checks, state streams, scene loads for the room and held messages.

#include "ClientLockstep.h"

#include "platform/net/NetTypesRegistry.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomConnection.h"

namespace Engine::NetTest {
namespace {

// A component with remote-call methods and a streamed state.
class CallTarget : public Behaviour, public INetObservable {
public:
    std::vector<std::string> calls;
    std::vector<int> senders;
    Vec2 position{};
    float angle = 0;
    int reads = 0;
    double lastSentTime = 0;

    void Awake() override {
        NetworkView* view = NetworkView::Get(*this);
        if (!view) return;
        view->RegisterRpc("Hit", this, &CallTarget::Hit);
        view->RegisterRpc("SetupRPC", this, &CallTarget::Setup);
        view->RegisterRpc("EndRPC", this, &CallTarget::End);
    }
    void Hit(Vec2 direction, float force, const NetMessageInfo& info) {
        calls.push_back("Hit " + std::to_string(int(direction.x)) + " " + std::to_string(int(force)));
        senders.push_back(info.Sender);
    }
    void Setup() { calls.push_back("Setup"); }
    void End(int winner) { calls.push_back("End " + std::to_string(winner)); }

    void OnSerializeNetworkView(NetStream& stream, const NetMessageInfo& info) override {
        if (stream.IsWriting()) {
            stream.SendNext(position);
            stream.SendNext(angle);
        } else {
            position = stream.ReceiveNext<Vec2>();
            angle = stream.ReceiveNext<float>();
            lastSentTime = info.SentServerTime;
            ++reads;
        }
    }
};

class RoomClientTest : public ClientLockstep {
protected:
    RoomClientTest() {
        files["templates/Thing"] = R"({"object": {"name": "Thing", "components": [
            {"type": "NetworkView", "fields": {"observed": [{"ref": "Thing"}]}},
            {"type": "CallTarget"}]}})";
        files["scenes/Lobby"] = R"({"objects": [{"name": "Lobby"}]})";
        files["scenes/Arena"] = R"({"objects": [{"name": "Referee", "components": [
            {"type": "NetworkView", "fields": {"viewID": 5, "hostOnlyCalls": ["EndRPC"]}},
            {"type": "CallTarget"}]}]})";
    }
    std::shared_ptr<ComponentRegistry> Registry() override {
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterNetTypes(*registry);
        registry->Register<CallTarget>("CallTarget");
        return registry;
    }

    // Two participants in one room with the host in the arena.
    void TwoInArena() {
        Participant& a = Add("a");
        Participant& b = Add("b");
        Matchmake(a, 4);
        Matchmake(b, 4);
        a.Client().LoadLevel("Arena");
        Frames(4);
    }

    static CallTarget* TargetOf(Participant& p, int viewId) {
        NetworkView* view = p.Client().FindView(viewId);
        return view ? view->GetGameObject().GetComponent<CallTarget>() : nullptr;
    }

    GameObject* Create(Participant& p, const char* templ = "Thing") {
        Runtime::Scope scope(p.Rt());
        return p.Client().Instantiate(templ, Vec3{1, 2, 0}, Quat::Identity());
    }
};

TEST_F(RoomClientTest, MatchmakingCallbacksInOrder) {
    Participant& a = Add("a");
    ASSERT_EQ(a.recorder.calls, std::vector<std::string>{"OnConnectedToMaster"});
    Matchmake(a, 2);
    EXPECT_EQ(a.recorder.calls, (std::vector<std::string>{"OnConnectedToMaster", "OnJoinRandomFailed", "OnCreatedRoom",
                                                          "OnJoinedRoom"}));
    EXPECT_EQ(a.recorder.lastMessage, "no match");
    EXPECT_TRUE(a.Client().IsMasterClient());

    Participant& b = Add("b");
    Matchmake(b, 2);
    EXPECT_EQ(b.recorder.calls.back(), "OnJoinedRoom");
    EXPECT_FALSE(b.Client().IsMasterClient());
    EXPECT_EQ(a.recorder.calls.back(), "OnPlayerEnteredRoom:2");
    ASSERT_NE(a.Client().CurrentRoom(), nullptr);
    EXPECT_EQ(a.Client().CurrentRoom()->PlayerCount, 2);
    EXPECT_EQ(b.Client().CurrentRoom()->MaxPlayers, 2);
    EXPECT_EQ(b.Client().CurrentRoom()->Name, a.Client().CurrentRoom()->Name);
}

TEST_F(RoomClientTest, LeavingCallsLeftRoomThenConnectedAndRepeatedLeavesAreHarmless) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    Matchmake(a, 3);
    Matchmake(b, 3);
    a.recorder.calls.clear();
    b.recorder.calls.clear();
    EXPECT_TRUE(b.Client().LeaveRoom());
    EXPECT_FALSE(b.Client().LeaveRoom());
    Frames(3);
    EXPECT_EQ(b.recorder.calls, (std::vector<std::string>{"OnLeftRoom", "OnConnectedToMaster"}));
    EXPECT_FALSE(b.Client().InRoom());
    EXPECT_EQ(a.recorder.calls, std::vector<std::string>{"OnPlayerLeftRoom:2"});
    EXPECT_EQ(a.Client().CurrentRoom()->PlayerCount, 1);
}

TEST_F(RoomClientTest, HostMigrationIsToldAndMovesSceneViewOwnership) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    NetworkView* referee = b.Client().FindView(5);
    ASSERT_NE(referee, nullptr);
    EXPECT_FALSE(referee->IsMine());
    a.Client().LeaveRoom();
    Frames(3);
    EXPECT_EQ(b.recorder.Count("OnMasterClientSwitched:2"), 1);
    EXPECT_TRUE(b.Client().IsMasterClient());
    EXPECT_TRUE(referee->IsMine());
    EXPECT_EQ(referee->OwnerActorNr(), 2);
}

TEST_F(RoomClientTest, NetworkCreationGivesEveryoneTheObjectWithTheCreatorsIds) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    GameObject* mine = Create(b);
    ASSERT_NE(mine, nullptr);
    NetworkView* view = mine->GetComponent<NetworkView>();
    EXPECT_EQ(view->ViewID(), 2001);
    EXPECT_TRUE(view->IsMine());
    Frames(3);
    NetworkView* copy = a.Client().FindView(2001);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsMine());
    EXPECT_EQ(copy->OwnerActorNr(), 2);
    EXPECT_EQ(copy->GetGameObject().GetTransform().GetPosition(), (Vec3{1, 2, 0}));

    {
        Runtime::Scope scope(b.Rt());
        b.Client().Destroy(*mine);
    }
    Frames(3);
    EXPECT_EQ(a.Client().FindView(2001), nullptr);
}

TEST_F(RoomClientTest, OnlyTheOwnerDestroys) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(Create(a), nullptr);
    Frames(3);
    NetworkView* copy = b.Client().FindView(1001);
    ASSERT_NE(copy, nullptr);
    {
        Runtime::Scope scope(b.Rt());
        b.Client().Destroy(copy->GetGameObject());
    }
    Frames(3);
    EXPECT_NE(b.Client().FindView(1001), nullptr);
    EXPECT_NE(a.Client().FindView(1001), nullptr);
    EXPECT_TRUE(b.Rt().Log().Contains("cannot destroy"));
}

TEST_F(RoomClientTest, CallsReachTheirTargetsWithTheStampedSender) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(Create(a), nullptr);
    Frames(3);
    CallTarget* local = TargetOf(a, 1001);
    CallTarget* remote = TargetOf(b, 1001);
    ASSERT_TRUE(local && remote);
    {
        Runtime::Scope scope(a.Rt());
        a.Client().FindView(1001)->RPC("Hit", RpcTarget::All, Vec2{3, 0}, 7.0f);
    }
    EXPECT_EQ(local->calls, std::vector<std::string>{"Hit 3 7"});  // at once, here
    EXPECT_TRUE(remote->calls.empty());
    Frames(2);
    EXPECT_EQ(remote->calls, std::vector<std::string>{"Hit 3 7"});
    EXPECT_EQ(remote->senders, std::vector<int>{1});
    {
        Runtime::Scope scope(b.Rt());
        b.Client().FindView(1001)->RPC("Hit", RpcTarget::Others, Vec2{1, 0}, 2.0f);
    }
    Frames(2);
    EXPECT_EQ(local->calls.back(), "Hit 1 2");
    EXPECT_EQ(local->senders.back(), 2);
    EXPECT_EQ(remote->calls.size(), 1u);
}

TEST_F(RoomClientTest, ReceiversDropHostOnlyCallsFromOthers) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    CallTarget* atHost = TargetOf(a, 5);
    CallTarget* atGuest = TargetOf(b, 5);
    ASSERT_TRUE(atHost && atGuest);
    {
        Runtime::Scope scope(b.Rt());
        b.Client().FindView(5)->RPC("EndRPC", RpcTarget::All, 2);  // the guest claims the win
    }
    Frames(2);
    EXPECT_TRUE(atHost->calls.empty());
    EXPECT_TRUE(atGuest->calls.empty());
    EXPECT_TRUE(a.Rt().Log().Contains("dropped remote call 'EndRPC' on view 5 from actor 2: only the host"));
    {
        Runtime::Scope scope(a.Rt());
        a.Client().FindView(5)->RPC("EndRPC", RpcTarget::All, 1);
    }
    Frames(2);
    EXPECT_EQ(atHost->calls, std::vector<std::string>{"End 1"});
    EXPECT_EQ(atGuest->calls, std::vector<std::string>{"End 1"});
}

TEST_F(RoomClientTest, ReceiversDropOwnerOnlyCallsFromOthersByTheRuntimesTable) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    for (auto& p : participants) p->Client().DeclareCallSender("SetupRPC", RpcSender::Owner);
    ASSERT_NE(Create(a), nullptr);
    Frames(3);
    {
        Runtime::Scope scope(b.Rt());
        b.Client().FindView(1001)->RPC("SetupRPC", RpcTarget::AllBuffered);  // not b's object
    }
    Frames(2);
    EXPECT_TRUE(TargetOf(a, 1001)->calls.empty());
    EXPECT_TRUE(a.Rt().Log().Contains("only the owner (actor 1)"));
    {
        Runtime::Scope scope(a.Rt());
        a.Client().FindView(1001)->RPC("SetupRPC", RpcTarget::AllBuffered);
    }
    Frames(2);
    EXPECT_EQ(TargetOf(b, 1001)->calls, std::vector<std::string>{"Setup"});
}

TEST_F(RoomClientTest, ArgumentsOfTheWrongKindAreDroppedWithAWarning) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(Create(a), nullptr);
    Frames(3);
    {
        Runtime::Scope scope(a.Rt());
        a.Client().FindView(1001)->RPC("Hit", RpcTarget::Others, std::string("far"), 1.0f);
        a.Client().FindView(1001)->RPC("Hit", RpcTarget::Others, Vec2{1, 1});
        a.Client().FindView(1001)->RPC("Missing", RpcTarget::Others);
    }
    Frames(2);
    EXPECT_TRUE(TargetOf(b, 1001)->calls.empty());
    EXPECT_TRUE(b.Rt().Log().Contains("argument 1 is a text"));
    EXPECT_TRUE(b.Rt().Log().Contains("1 arguments, the method takes 2"));
    EXPECT_TRUE(b.Rt().Log().Contains("no component here has that method"));
}

TEST_F(RoomClientTest, OwnersStreamStateThatOthersReadWithTheSendTime) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    GameObject* thing = Create(a);
    ASSERT_NE(thing, nullptr);
    thing->GetComponent<CallTarget>()->position = {4.5f, -1.25f};
    thing->GetComponent<CallTarget>()->angle = 30.0f;
    Frames(10);
    CallTarget* remote = TargetOf(b, 1001);
    ASSERT_NE(remote, nullptr);
    EXPECT_GT(remote->reads, 0);
    EXPECT_EQ(remote->position, (Vec2{4.5f, -1.25f}));
    EXPECT_FLOAT_EQ(remote->angle, 30.0f);
    EXPECT_NEAR(remote->lastSentTime, b.Client().Time(), 0.1);
    // The owner's own copy is never overwritten by a stream.
    EXPECT_EQ(thing->GetComponent<CallTarget>()->reads, 0);
    // 20 per second at 60 frames per second: a message every third frame, not every frame.
    int before = remote->reads;
    Frames(60);
    EXPECT_NEAR(remote->reads - before, 20, 2);
}

TEST_F(RoomClientTest, MessagesWaitForTheRoomsNewScene) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    Matchmake(a, 4);
    Matchmake(b, 4);
    {
        Runtime::Scope scope(b.Rt());
        b.Rt().LoadSceneNow("Lobby");
    }
    // The host loads the arena and creates a thing in it right away; the guest gets both in one go.
    a.Client().LoadLevel("Arena");
    clock.Advance(FRAME);
    a.Rt().Step(FRAME);  // a's arena is there at the end of this frame
    a.Rt().Step(FRAME);
    ASSERT_EQ(a.Rt().ActiveScene().name, "Arena");
    ASSERT_NE(Create(a), nullptr);
    Frames(5);
    EXPECT_EQ(b.Rt().ActiveScene().name, "Arena");
    NetworkView* copy = b.Client().FindView(1001);
    ASSERT_NE(copy, nullptr);  // created in the arena, not in the lobby that went away
    EXPECT_EQ(copy->GetGameObject().SceneHandle(), b.Rt().ActiveScene().handle);
    EXPECT_TRUE(b.Client().IsMessageQueueRunning());
}

TEST_F(RoomClientTest, ALateArrivalLoadsTheRoomsSceneBeforeTheReplayedObjects) {
    TwoInArena();
    Participant& a = *participants[0];
    ASSERT_NE(Create(a), nullptr);
    {
        Runtime::Scope scope(a.Rt());
        a.Client().FindView(1001)->RPC("SetupRPC", RpcTarget::AllBuffered);
    }
    Frames(2);
    Participant& c = Add("c");
    Matchmake(c, 4);
    Frames(3);
    EXPECT_EQ(c.Rt().ActiveScene().name, "Arena");
    CallTarget* replayed = TargetOf(c, 1001);
    ASSERT_NE(replayed, nullptr);
    EXPECT_EQ(replayed->calls, std::vector<std::string>{"Setup"});
    EXPECT_EQ(replayed->GetGameObject().SceneHandle(), c.Rt().ActiveScene().handle);
}

TEST_F(RoomClientTest, EventsReachReceiversWithTheirSender) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    a.recorder.calls.clear();
    b.recorder.calls.clear();
    RaiseEventOptions all;
    all.Receivers = ReceiverGroup::All;
    b.Client().RaiseEvent(0, NetMap{{"ActorNumber", 2}}, all, SendOptions::SendReliable());
    Frames(2);
    EXPECT_EQ(a.recorder.calls, std::vector<std::string>{"OnEvent:0"});
    EXPECT_EQ(b.recorder.calls, std::vector<std::string>{"OnEvent:0"});
}

TEST_F(RoomClientTest, ADisconnectCarriesItsCause) {
    Participant& a = Add("a");
    Matchmake(a, 2);
    server->Shutdown();
    Frames(2);
    EXPECT_EQ(a.recorder.calls.back(), "OnDisconnected");
    EXPECT_STREQ(DisconnectCauseName(a.recorder.lastCause), "ServerShutdown");
    EXPECT_FALSE(a.Client().InRoom());
}

TEST_F(RoomClientTest, CreationsOfUnknownOrUnsafeTemplatesAreRefused) {
    TwoInArena();
    Participant& a = *participants[0];
    // A third party in the room speaking the raw protocol.
    Logger log;
    log.SetConsole(false);
    RoomConnection raw(std::make_unique<MemoryClientTransport>(network), log, clock.Source());
    raw.Connect();
    for (int i = 0; i < 3; ++i) Frames(1), raw.Service();
    raw.JoinRandomRoom(4);
    for (int i = 0; i < 3; ++i) Frames(1), raw.Service();
    for (const char* name : {"../../secrets", "Nothing"}) {
        knockoff::net::CreateObject c;
        c.set_template_name(name);
        c.add_view_ids(3001);
        raw.CreateObject(c);
        raw.Service();
        Frames(2);
    }
    EXPECT_EQ(a.Client().FindView(3001), nullptr);
    EXPECT_TRUE(a.Rt().Log().Contains("a template that is not here"));
}

TEST_F(RoomClientTest, OfflineTheLocalParticipantIsHostAndOwnerOfEverything) {
    Participant& a = Add("a", /*connect=*/false);
    a.Client().SetOfflineMode(true);
    Frames(1);
    EXPECT_EQ(a.recorder.calls, std::vector<std::string>{"OnConnectedToMaster"});
    a.Client().JoinRandomRoom(1);
    Frames(1);
    EXPECT_EQ(a.recorder.calls.back(), "OnJoinedRoom");
    EXPECT_EQ(a.recorder.Count("OnCreatedRoom"), 1);
    EXPECT_TRUE(a.Client().IsMasterClient());
    a.Client().LoadLevel("Arena");
    Frames(2);
    EXPECT_EQ(a.Rt().ActiveScene().name, "Arena");
    GameObject* thing = Create(a);
    ASSERT_NE(thing, nullptr);
    EXPECT_TRUE(thing->GetComponent<NetworkView>()->IsMine());
    EXPECT_TRUE(a.Client().FindView(5)->IsMine());
    {
        Runtime::Scope scope(a.Rt());
        a.Client().FindView(5)->RPC("EndRPC", RpcTarget::All, 1);
    }
    EXPECT_EQ(TargetOf(a, 5)->calls, std::vector<std::string>{"End 1"});
    RaiseEventOptions all;
    all.Receivers = ReceiverGroup::All;
    a.Client().RaiseEvent(3, NetValue(), all, SendOptions::SendReliable());
    Frames(1);
    EXPECT_EQ(a.recorder.calls.back(), "OnEvent:3");
    a.Client().LeaveRoom();
    Frames(1);
    EXPECT_EQ(a.recorder.calls.back(), "OnConnectedToMaster");
    EXPECT_EQ(network->DatagramCount(), 0u);  // nothing went anywhere
}

}  // namespace
}  // namespace Engine::NetTest
