// The runtime's room client over the in-memory network: callbacks, network creation, remote
// calls with sender checks, state streams, scene loads for the room and held messages.

#include "ClientLockstep.h"

#include <optional>

#include <fmt/format.h>

#include "platform/net/NetTypesRegistry.h"
#include "platform/net/NetworkView.h"
#include "platform/net/internal/RoomConnection.h"

namespace Engine::NetTest {
namespace {

// A component with remote-call methods and a streamed state.
class CallTarget : public Behaviour, public INetObservable {
public:
    // One entry per invocation, in the order they ran, with the arguments folded into the text.
    // Tests compare the whole vector, so a call that runs twice or in the wrong order fails as
    // plainly as a missing one.
    std::vector<std::string> calls;
    // Filled by Hit alone, so its indexes line up with those of `calls` as long as nothing but Hit
    // has run on this copy.
    std::vector<int> senders;
    Vec2 position{};
    float angle = 0;
    // Counts the states read into this copy. It stays 0 on the copy that writes the stream, which
    // is how a test tells that an owner does not read its own state back.
    int reads = 0;
    double lastSentTime = 0;

    // Handlers are registered by name on the view beside this component; an object without a view
    // gets none. "Missing" and "NoSuchRPC" are left out on purpose: tests send them to reach the
    // warning about a method no component has.
    void Awake() override {
        NetworkView* view = NetworkView::Get(*this);
        if (!view) return;
        view->RegisterRpc("Hit", this, &CallTarget::Hit);
        view->RegisterRpc("SetupRPC", this, &CallTarget::Setup);
        view->RegisterRpc("EndRPC", this, &CallTarget::End);
        view->RegisterRpc("PingRPC", this, &CallTarget::Ping);
        view->RegisterRpc("SayRPC", this, &CallTarget::Say);
    }
    // The trailing NetMessageInfo is supplied on delivery and is not an argument of the call, so a
    // sender passes two values. Both numbers are cut to whole ones and direction.y is left out:
    // Vec2{3, 0} with 7.0f is recorded as "Hit 3 7".
    void Hit(Vec2 direction, float force, const NetMessageInfo& info) {
        calls.push_back("Hit " + std::to_string(int(direction.x)) + " " + std::to_string(int(force)));
        senders.push_back(info.Sender);
    }
    void Setup() { calls.push_back("Setup"); }
    void End(int winner) { calls.push_back("End " + std::to_string(winner)); }
    void Ping() { calls.push_back("Ping"); }
    // Records the length rather than the text, so a huge argument would still give a short entry:
    // "small" becomes "Say 5".
    void Say(std::string text) { calls.push_back("Say " + std::to_string(text.size())); }

    // One method serves both directions. The reads must take the same types in the same order as
    // the writes, position and then angle, because the stream is a plain sequence of values. The
    // send time is kept on the reading side alone.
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

// Fixture for tests in which several complete runtimes share one room. It supplies the templates
// and scenes as text, the table of remote calls and helpers that look things up by view id in a
// chosen participant. Some lookups return null quietly, for use inside FramesUntil; others record
// a failure naming the participant, for use in the checks that follow.
class RoomClientTest : public ClientLockstep {
protected:
    RoomClientTest() {
        // The template gives its view no id: a creation assigns one from the creator's range. The
        // view observes the object itself, which is how CallTarget's state gets into the stream.
        files["templates/Thing"] = R"({"object": {"name": "Thing", "components": [
            {"type": "NetworkView", "fields": {"observed": [{"ref": "Thing"}]}},
            {"type": "CallTarget"}]}})";
        files["scenes/Lobby"] = R"({"objects": [{"name": "Lobby"}]})";
        // The Referee's view has its id, 5, in the scene file, so the participants that load the
        // arena agree on it without a creation message. Tests use it as the view that belongs to
        // whoever is host.
        files["scenes/Arena"] = R"({"objects": [{"name": "Referee", "components": [
            {"type": "NetworkView", "fields": {"viewID": 5}},
            {"type": "CallTarget"}]}]})";
    }
    // The name given to Register must match the "type" in the JSON above, or the templates and
    // scenes could not create the component.
    std::shared_ptr<ComponentRegistry> Registry() override {
        auto registry = std::make_shared<ComponentRegistry>();
        RegisterNetTypes(*registry);
        registry->Register<CallTarget>("CallTarget");
        return registry;
    }
    // This room's table of remote calls; "Hit" is not in it.
    static constexpr RemoteCallRule CALLS[] = {
        {"EndRPC", RpcSender::Host, RpcTarget::All},
        {"SetupRPC", RpcSender::Owner, RpcTarget::AllBuffered},
    };
    // Virtual so that a derived fixture can run the same scenario under another table, as
    // SenderRuleTest does.
    void Prepare(RoomClient& client) override { client.DeclareRemoteCalls(CALLS); }

    // Two participants in one room with the host in the arena.
    void TwoInArena() {
        // The order fixes the numbers the tests rely on. The first to matchmake creates the room
        // and is actor 1 and host, the second joins it as actor 2, so their first creations are
        // views 1001 and 2001.
        Participant& a = Add("a");
        Participant& b = Add("b");
        Matchmake(a, 4);
        Matchmake(b, 4);
        a.Client().LoadLevel("Arena");
        ASSERT_TRUE(FramesUntil([&] { return TargetOf(a, 5) && TargetOf(b, 5); })) << "the arena did not load";
    }

    // Null both when the view is not there yet and when its object has no CallTarget. No failure
    // is recorded, so it can be polled while a scene or a creation is still on its way.
    static CallTarget* TargetOf(Participant& p, int viewId) {
        NetworkView* view = p.Client().FindView(viewId);
        return view ? view->GetGameObject().GetComponent<CallTarget>() : nullptr;
    }
    // The calls view `viewId` had on `p`; a failure naming both when p does not have the view.
    static std::vector<std::string> CallsAt(Participant& p, int viewId) {
        if (CallTarget* target = TargetOf(p, viewId)) return target->calls;
        ADD_FAILURE() << p.Rt().ParticipantName() << " has no view " << viewId;
        return {};
    }
    // True from `count` calls upwards and false while the view is missing. It is meant for
    // waiting; an exact number has to be checked afterwards with CallsAt.
    static bool HasCalls(Participant& p, int viewId, size_t count) {
        CallTarget* target = TargetOf(p, viewId);
        return target && target->calls.size() >= count;
    }
    // Sends a call from p's copy of view `viewId`, inside p's runtime; a failure naming both when
    // p does not have the view.
    template <class... A>
    static void Rpc(Participant& p, int viewId, const std::string& method, const A&... args) {
        NetworkView* view = p.Client().FindView(viewId);
        if (!view) {
            ADD_FAILURE() << p.Rt().ParticipantName() << " has no view " << viewId << " to send '" << method << "' from";
            return;
        }
        // The participants' runtimes live side by side in one process, so p's has to be made the
        // current one before the call is sent. The scope ends with the function.
        Runtime::Scope scope(p.Rt());
        view->RPC(method, args...);
    }
    // The room as p sees it; a failure naming p, and an empty room, when p is in none.
    static NetRoomInfo RoomOf(Participant& p) {
        // A copy, so a room kept in a variable is a snapshot. Code waiting for a change has to
        // call this again on each try, as the FramesUntil conditions do.
        if (const NetRoomInfo* room = p.Client().CurrentRoom()) return *room;
        ADD_FAILURE() << p.Rt().ParticipantName() << " is in no room";
        return {};
    }

    // The fixed position is part of the contract: the creation test expects {1, 2, 0} on the other
    // participant's copy. Null means the creation was refused.
    GameObject* Create(Participant& p, const char* templ = "Thing") {
        Runtime::Scope scope(p.Rt());
        return p.Client().Instantiate(templ, Vec3{1, 2, 0}, Quat::Identity());
    }
    // Creates a Thing of p's and waits until every other participant has its copy.
    GameObject* CreateEverywhere(Participant& p) {
        // Null when the creation itself fails, so callers check the result. A copy that does not
        // arrive in time is recorded as a failure, but the object is still returned.
        GameObject* thing = Create(p);
        if (!thing) return nullptr;
        // The creator's view id is what the copies are found by, since the same id names the
        // object in the other runtimes.
        int id = thing->GetComponent<NetworkView>()->ViewID();
        EXPECT_TRUE(FramesUntil([&] {
            for (auto& other : participants)
                if (!other->Client().FindView(id)) return false;
            return true;
        })) << "view " << id << " did not reach everyone";
        return thing;
    }

    // A third party speaking the raw protocol joins the room by join-random; `rawActor` is its
    // actor number there.
    void JoinRaw() {
        rawLog.SetConsole(false);
        raw = std::make_unique<RoomConnection>(std::make_unique<MemoryClientTransport>(network), rawLog, clock.Source());
        // The handlers are, in order, connected, disconnected and message. The first two stay
        // empty because the waits below poll the connection and rawActor instead.
        raw->SetHandlers({nullptr, nullptr, [this](const knockoff::net::ServerMessage& m, Channel) {
                              if (m.has_joined()) rawActor = m.joined().actor();
                          }});
        raw->Connect();
        // An ASSERT leaves just this helper, not the test that called it. Callers therefore wrap
        // JoinRaw in ASSERT_NO_FATAL_FAILURE, so that they do not go on with a party that is not
        // in the room.
        ASSERT_TRUE(RawFramesUntil([&] { return raw->IsConnected(); })) << "the raw party never connected";
        // Asks for the same capacity of 4 that TwoInArena gives its room, so that room has to
        // exist and have a free place before this runs.
        raw->JoinRandomRoom(4);
        // Zero stands for not joined yet. Because rawActor is not reset here, a second JoinRaw in
        // one test would pass this wait at once.
        ASSERT_TRUE(RawFramesUntil([&] { return rawActor != 0; })) << "the raw party never joined";
    }
    // FramesUntil, servicing the raw party after each frame.
    bool RawFramesUntil(const std::function<bool()>& done, int limit = 1200) {
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // once more for the result, so it must not have side effects. The raw connection is not
        // one of the participants and has to be serviced here, or its messages would stay where
        // they are.
        for (int i = 0; i < limit && !done(); ++i) Frames(1), raw->Service();
        return done();
    }

    Logger rawLog;
    // Declared after rawLog and therefore destroyed before it, so the connection does not outlive
    // the logger it was given.
    std::unique_ptr<RoomConnection> raw;
    uint32_t rawActor = 0;
};

// The first participant finds no room and creates one, which brings both OnCreatedRoom and
// OnJoinedRoom. The second asks for the same capacity, finds that room and gets no creation
// callback.
TEST_F(RoomClientTest, MatchmakingCallbacksInOrder) {
    Participant& a = Add("a");
    ASSERT_EQ(a.recorder.calls, std::vector<std::string>{"OnConnectedToMaster"});
    Matchmake(a, 2);
    EXPECT_EQ(a.recorder.calls, (std::vector<std::string>{"OnConnectedToMaster", "OnJoinRandomFailed", "OnCreatedRoom",
                                                          "OnJoinedRoom"}));
    // The text belongs to the failed join-random; the two successful callbacks after it leave it
    // in place.
    EXPECT_EQ(a.recorder.lastMessage, "no match");
    EXPECT_TRUE(a.Client().IsMasterClient());

    Participant& b = Add("b");
    Matchmake(b, 2);
    ASSERT_FALSE(b.recorder.calls.empty());
    EXPECT_EQ(b.recorder.calls.back(), "OnJoinedRoom");
    EXPECT_FALSE(b.Client().IsMasterClient());
    // The number in the callback is the newcomer's actor number, so the host hears of actor 2. It
    // travels separately from b's own join, hence the wait.
    ASSERT_TRUE(FramesUntil([&] { return a.recorder.Count("OnPlayerEnteredRoom:2") == 1; }));
    EXPECT_EQ(a.recorder.calls.back(), "OnPlayerEnteredRoom:2");
    EXPECT_EQ(RoomOf(a).PlayerCount, 2);
    EXPECT_EQ(RoomOf(b).MaxPlayers, 2);
    EXPECT_EQ(RoomOf(b).Name, RoomOf(a).Name);
}

// A nickname longer than the server takes is cut before a character, never inside one: a
// broken character made the Hello unreadable and the client waited for its handshake to time out.
TEST_F(RoomClientTest, ALongNicknameIsCutAtACharacterAndStillConnects) {
    std::string euros, faces = "a";
    for (int i = 0; i < 22; ++i) euros += "\u20ac";      // 66 bytes of 3-byte characters
    for (int i = 0; i < 16; ++i) faces += "\U0001F600";  // 65 bytes, 4-byte characters after one
    // The limit is 64 bytes. 21 euros take 63 and the 22nd would end at 66, so 63 are kept. One
    // letter and 15 faces take 1 + 15 * 4 = 61 and the next face would end at 65, so 61 are kept.
    // The plain names show that exactly 64 bytes fit and that 70 are cut to 64.
    const struct {
        std::string name;
        size_t sent;  // bytes of the name the server gets
    } cases[] = {{std::string(70, 'n'), 64}, {euros, 63}, {faces, 61}, {std::string(64, 'x'), 64}};
    // First the cut by itself, with no connection involved; the part below then sends the two
    // multi-byte names through a real handshake.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoomClient::ClientNameOf(c.name), c.name.substr(0, c.sent));
    }
    Participant& host = Add("host");
    Matchmake(host, 4);
    // Just cases 1 and 2, the names with multi-byte characters. They join after the host in this
    // order, so they end up at Players[1] and Players[2] in its list.
    for (size_t i = 0; i < 2; ++i) {
        Participant& p = Add(cases[i + 1].name);
        ASSERT_EQ(p.recorder.calls, std::vector<std::string>{"OnConnectedToMaster"});
        Matchmake(p, 4);
    }
    ASSERT_TRUE(FramesUntil([&] { return RoomOf(host).Players.size() == 3; }));
    EXPECT_EQ(RoomOf(host).Players[1].NickName, cases[1].name.substr(0, cases[1].sent));
    EXPECT_EQ(RoomOf(host).Players[2].NickName, cases[2].name.substr(0, cases[2].sent));
}

TEST_F(RoomClientTest, TwoSeekersInTheSameFrameShareOneRoomWithOneHost) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    // Both press the mode at once: each join-random finds nothing, each then creates.
    a.Client().JoinRandomRoom(2);
    // Asked before any frame has run, so neither request can find a room made by the other.
    b.Client().JoinRandomRoom(2);
    ASSERT_TRUE(FramesUntil([&] { return a.recorder.Count("OnJoinRandomFailed") && b.recorder.Count("OnJoinRandomFailed"); }));
    RoomOptions options;
    options.MaxPlayers = 2;
    a.Client().CreateRoom("", options);
    // The second creation asks for the same capacity as the first. Instead of opening another room
    // the server puts b into a's, which is what keeps two simultaneous seekers from each waiting
    // alone.
    b.Client().CreateRoom("", options);
    ASSERT_TRUE(FramesUntil([&] { return a.Client().InRoom() && b.Client().InRoom() && RoomOf(a).PlayerCount == 2; }));

    EXPECT_EQ(RoomOf(b).Name, RoomOf(a).Name);
    EXPECT_EQ(server->RoomCount(), 1u);
    EXPECT_TRUE(a.Client().IsMasterClient());
    EXPECT_FALSE(b.Client().IsMasterClient());
    EXPECT_EQ(a.recorder.Count("OnCreatedRoom"), 1);
    EXPECT_EQ(b.recorder.Count("OnCreatedRoom"), 0);  // it joined: no "Room created" for it
    EXPECT_EQ(b.recorder.Count("OnJoinedRoom"), 1);
    EXPECT_EQ(a.recorder.Count("OnPlayerEnteredRoom:2"), 1);
    for (Participant* p : {&a, &b}) {
        NetRoomInfo room = RoomOf(*p);
        EXPECT_EQ(room.PlayerCount, 2) << p->Rt().ParticipantName();
        EXPECT_EQ(room.MaxPlayers, 2) << p->Rt().ParticipantName();
        EXPECT_EQ(room.MasterClientId, 1) << p->Rt().ParticipantName();
        ASSERT_EQ(room.Players.size(), 2u) << p->Rt().ParticipantName();
        EXPECT_TRUE(room.Players[0].IsMasterClient);
        EXPECT_FALSE(room.Players[1].IsMasterClient);
        // Both see the same list in the same order, a and then b; IsLocal is the one field here
        // that depends on whose client is asked.
        EXPECT_EQ(room.Players[0].IsLocal, p == &a);
        EXPECT_EQ(room.Players[1].IsLocal, p == &b);
    }
}

// A join by name lands in that room, or answers why not and leaves the client at the
// matchmaking server, free to try again; offline there is no room to join.
TEST_F(RoomClientTest, AJoinByNameEntersThatRoomOrSaysWhyNot) {
    Participant& host = Add("host");
    Matchmake(host, 2);
    std::string room = RoomOf(host).Name;
    Participant& bot = Add("bot");
    // True says that the request went out, not that the room exists. The answer comes later as a
    // callback.
    ASSERT_TRUE(bot.Client().JoinRoom("nowhere"));
    ASSERT_TRUE(FramesUntil([&] { return bot.recorder.Count("OnJoinRoomFailed") == 1; }));
    EXPECT_EQ(bot.recorder.lastMessage, "there is no room 'nowhere'");
    // A failed join must leave the client ready for the next request, which the join that follows
    // depends on.
    EXPECT_EQ(bot.Client().GetState(), RoomClient::State::ConnectedToMaster);

    ASSERT_TRUE(bot.Client().JoinRoom(room));
    EXPECT_FALSE(bot.Client().JoinRoom(room)) << "one join at a time";
    ASSERT_TRUE(FramesUntil([&] { return bot.Client().InRoom() && RoomOf(host).PlayerCount == 2; }));
    EXPECT_EQ(RoomOf(bot).Name, room);
    EXPECT_EQ(bot.Client().LocalActor(), 2);
    EXPECT_EQ(bot.recorder.Count("OnCreatedRoom"), 0);

    Participant& late = Add("late");
    ASSERT_TRUE(late.Client().JoinRoom(room));
    ASSERT_TRUE(FramesUntil([&] { return late.recorder.Count("OnJoinRoomFailed") == 1; }));
    // The room was made for 2 and holds host and bot, so the third participant is turned away with
    // a reason that differs from that of a missing room.
    EXPECT_EQ(late.recorder.lastMessage, "room '" + room + "' is full");
    EXPECT_FALSE(late.Client().InRoom());

    Participant& offline = Add("offline", /*connect=*/false);
    offline.Client().SetOfflineMode(true);
    Frames(1);
    // Offline the request is accepted as well, and the refusal follows as a callback on the next
    // frame, so a caller handles both modes alike.
    ASSERT_TRUE(offline.Client().JoinRoom(room));
    Frames(1);
    EXPECT_EQ(offline.recorder.calls.back(), "OnJoinRoomFailed");
    EXPECT_FALSE(offline.Client().InRoom());
}

TEST_F(RoomClientTest, LeavingCallsLeftRoomThenConnectedAndRepeatedLeavesAreHarmless) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    Matchmake(a, 3);
    Matchmake(b, 3);
    ASSERT_TRUE(FramesUntil([&] { return RoomOf(a).PlayerCount == 2; }));
    // Cleared so that the exact comparisons below see nothing but what the leave itself causes.
    a.recorder.calls.clear();
    b.recorder.calls.clear();
    EXPECT_TRUE(b.Client().LeaveRoom());
    // The first leave is still under way, so the second is refused. The exact list below shows
    // that it adds no second OnLeftRoom.
    EXPECT_FALSE(b.Client().LeaveRoom());
    ASSERT_TRUE(FramesUntil([&] { return b.recorder.Count("OnConnectedToMaster") && !a.recorder.calls.empty(); }));
    EXPECT_EQ(b.recorder.calls, (std::vector<std::string>{"OnLeftRoom", "OnConnectedToMaster"}));
    EXPECT_FALSE(b.Client().InRoom());
    EXPECT_EQ(a.recorder.calls, std::vector<std::string>{"OnPlayerLeftRoom:2"});
    EXPECT_EQ(RoomOf(a).PlayerCount, 1);
}

TEST_F(RoomClientTest, HostMigrationIsToldAndMovesSceneViewOwnership) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_TRUE(FramesUntil([&] { return b.Client().FindView(5) != nullptr; }));
    // The pointer is kept across the change of host on purpose: the view must change owner in
    // place, not be replaced by a new one.
    NetworkView* referee = b.Client().FindView(5);
    EXPECT_FALSE(referee->IsMine());
    a.Client().LeaveRoom();
    ASSERT_TRUE(FramesUntil([&] { return b.recorder.Count("OnMasterClientSwitched:2") > 0; }));
    // The wait above ends at the first callback; this checks that the switch was announced once
    // and not repeated.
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
    // Ids come from the creator's own range: actor 2's first creation is 2001, as actor 1's is
    // 1001. The creator therefore has its object at once, without asking the server for an id.
    EXPECT_EQ(view->ViewID(), 2001);
    EXPECT_TRUE(view->IsMine());
    ASSERT_TRUE(FramesUntil([&] { return a.Client().FindView(2001) != nullptr; }));
    NetworkView* copy = a.Client().FindView(2001);
    EXPECT_FALSE(copy->IsMine());
    EXPECT_EQ(copy->OwnerActorNr(), 2);
    EXPECT_EQ(copy->GetGameObject().GetTransform().GetPosition(), (Vec3{1, 2, 0}));

    {
        Runtime::Scope scope(b.Rt());
        b.Client().Destroy(*mine);
    }
    // The owner's destruction reaches the other participant as a message, so the copy is gone some
    // frames later rather than immediately.
    EXPECT_TRUE(FramesUntil([&] { return a.Client().FindView(2001) == nullptr; }));
}

TEST_F(RoomClientTest, OnlyTheOwnerDestroys) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    NetworkView* copy = b.Client().FindView(1001);
    ASSERT_NE(copy, nullptr);
    {
        Runtime::Scope scope(b.Rt());
        // The copy belongs to actor 1, so this request from actor 2 must be refused locally, with
        // a warning in b's own log.
        b.Client().Destroy(copy->GetGameObject());
    }
    Frames(1);  // a destruction would have happened at the end of this frame
    // When nothing should happen there is no event to wait for, so the checks that both copies are
    // still there come after Settle instead of FramesUntil.
    Settle(b, a);
    EXPECT_NE(b.Client().FindView(1001), nullptr);
    EXPECT_NE(a.Client().FindView(1001), nullptr);
    EXPECT_TRUE(b.Rt().Log().Contains("cannot destroy"));
}

TEST_F(RoomClientTest, CallsReachTheirTargetsWithTheStampedSender) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    CallTarget* local = TargetOf(a, 1001);
    CallTarget* remote = TargetOf(b, 1001);
    ASSERT_TRUE(local && remote);
    // "Hit" is not in the fixture's table, so the target named here counts. With All the sender's
    // own copy runs the call before Rpc returns, while the other copy needs frames to receive it.
    Rpc(a, 1001, "Hit", RpcTarget::All, Vec2{3, 0}, 7.0f);
    EXPECT_EQ(local->calls, std::vector<std::string>{"Hit 3 7"});  // at once, here
    EXPECT_TRUE(remote->calls.empty());
    ASSERT_TRUE(FramesUntil([&] { return !remote->calls.empty(); }));
    EXPECT_EQ(remote->calls, std::vector<std::string>{"Hit 3 7"});
    EXPECT_EQ(remote->senders, std::vector<int>{1});
    // Others leaves out the sender's own copy: b's count must stay at 1 while a's grows to 2. It
    // also shows that anyone may call on a view it does not own when no rule names the method.
    Rpc(b, 1001, "Hit", RpcTarget::Others, Vec2{1, 0}, 2.0f);
    ASSERT_TRUE(FramesUntil([&] { return local->calls.size() == 2; }));
    EXPECT_EQ(local->calls.back(), "Hit 1 2");
    EXPECT_EQ(local->senders.back(), 2);
    EXPECT_EQ(remote->calls.size(), 1u);
}

// Each sender rule of the table, sent by someone it does not allow and by someone it does.
// Views: 5 is the arena's (the host's), 1001 the host's Thing, 2001 the guest's Thing.
struct SenderCase {
    const char* name;
    // Takes the place of the fixture's CALLS for this case, so a row holds the complete set of
    // rules that its call is judged by.
    std::vector<RemoteCallRule> table;
    const char* method;
    int view;
    bool fromHost;  // else from the guest
    const char* dropped;  // the warning at every receiver; null: the call runs
    friend void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }
};

// Overriding Prepare gives both participants the case's table, so sender and receiver judge the
// call by the same rules.
class SenderRuleTest : public RoomClientTest, public ::testing::WithParamInterface<SenderCase> {
protected:
    void Prepare(RoomClient& client) override { client.DeclareRemoteCalls(GetParam().table); }
};

TEST_P(SenderRuleTest, ASpoofedCallIsDroppedWithTheWarningAndAnAllowedOneRuns) {
    const SenderCase& c = GetParam();
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    ASSERT_NE(CreateEverywhere(b), nullptr);
    Participant& sender = c.fromHost ? a : b;
    Participant& receiver = c.fromHost ? b : a;
    // With its target from the table: "all" runs at the sender too, and is dropped there alike.
    Rpc(sender, c.view, c.method, 4);
    Settle(sender, receiver);
    // Both sides are checked because the target is All. A forbidden call must not run at its
    // sender either, so the warning is expected in both logs, naming the sender's actor number.
    for (Participant* p : {&a, &b}) {
        std::vector<std::string> calls = CallsAt(*p, c.view);
        if (c.dropped) {
            EXPECT_TRUE(calls.empty()) << p->Rt().ParticipantName();
            EXPECT_TRUE(p->Rt().Log().Contains(fmt::format("dropped remote call '{}' on view {} from actor {}: {}",
                                                           c.method, c.view, sender.Client().LocalActor(), c.dropped)))
                << p->Rt().ParticipantName();
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{"End 4"}) << p->Rt().ParticipantName();
            EXPECT_FALSE(p->Rt().Log().Contains("dropped remote call")) << p->Rt().ParticipantName();
        }
    }
}

constexpr RpcSender HOST = RpcSender::Host;
constexpr RpcSender OWNER = RpcSender::Owner;
constexpr RpcSender ANYONE = RpcSender::Anyone;
constexpr RpcTarget ALL = RpcTarget::All;

// Host and owner are told apart by the views. The guest owns 2001, yet a host-only call on it is
// dropped, while the same call under the owner rule runs. View 5 comes from the scene and is owned
// by the host, so there the owner rule refuses the guest and names actor 1.
INSTANTIATE_TEST_SUITE_P(
    Table, SenderRuleTest,
    ::testing::Values(
        SenderCase{"host_only_from_the_guest", {{"EndRPC", HOST, ALL}}, "EndRPC", 5, false, "only the host (actor 1) may send it"},
        SenderCase{"host_only_from_the_host", {{"EndRPC", HOST, ALL}}, "EndRPC", 5, true, nullptr},
        SenderCase{"host_only_from_the_owner_who_is_not_host", {{"EndRPC", HOST, ALL}}, "EndRPC", 2001, false,
                   "only the host (actor 1) may send it"},
        SenderCase{"owner_only_from_another", {{"EndRPC", OWNER, ALL}}, "EndRPC", 1001, false,
                   "only the owner (actor 1) may send it"},
        SenderCase{"owner_only_from_the_owner", {{"EndRPC", OWNER, ALL}}, "EndRPC", 2001, false, nullptr},
        SenderCase{"owner_only_of_a_scene_view_is_the_hosts", {{"EndRPC", OWNER, ALL}}, "EndRPC", 5, false,
                   "only the owner (actor 1) may send it"},
        SenderCase{"anyone", {{"EndRPC", ANYONE, ALL}}, "EndRPC", 1001, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomClientTest, TheSenderRuleIsTheTablesAlone) {
    // The same call to the same view: dropped where the table says host-only, run where the
    // table does not name the method. Nothing on the view itself decides.
    Participant& a = Add("a");
    Participant& b = Add("b");
    Participant& c = Add("c");
    static constexpr RemoteCallRule HIT_FROM_HOST[] = {{"Hit", RpcSender::Host, RpcTarget::Others}};
    // Given to a alone, on top of the fixture's table. The clients of b and c have no rule for
    // "Hit", so one message meets different tables at its two receivers.
    a.Client().DeclareRemoteCalls(HIT_FROM_HOST);
    for (Participant* p : {&a, &b, &c}) Matchmake(*p, 3);
    a.Client().LoadLevel("Arena");
    ASSERT_TRUE(FramesUntil([&] { return TargetOf(b, 5) && TargetOf(c, 5) && TargetOf(a, 5); }));
    Rpc(b, 5, "Hit", RpcTarget::Others, Vec2{1, 0}, 2.0f);
    ASSERT_TRUE(FramesUntil([&] { return HasCalls(c, 5, 1); }));
    // The call has been seen at c but must be dropped at a. Settling first makes sure that a has
    // had its chance to run it before its empty list is checked.
    Settle(b, a);
    EXPECT_EQ(CallsAt(c, 5), std::vector<std::string>{"Hit 1 2"});
    EXPECT_TRUE(CallsAt(a, 5).empty());
    EXPECT_TRUE(a.Rt().Log().Contains("dropped remote call 'Hit' on view 5 from actor 2: only the host (actor 1)"));
}

TEST_F(RoomClientTest, AMethodDeclaredAgainWithOtherRulesKeepsItsFirstAndSaysSo) {
    // The table belongs to the client, so this needs neither a connection nor a room.
    Participant& a = Add("a", /*connect=*/false);
    static constexpr RemoteCallRule SAME[] = {{"EndRPC", RpcSender::Host, RpcTarget::All}};
    static constexpr RemoteCallRule OTHER[] = {{"EndRPC", RpcSender::Anyone, RpcTarget::Others}};
    a.Client().DeclareRemoteCalls(SAME);  // as the fixture did: nothing to say
    EXPECT_EQ(a.Rt().Log().Count(LogLevel::Error), 0);
    // The conflicting row is reported and ignored. Host and All, from the first declaration, are
    // still in force afterwards.
    a.Client().DeclareRemoteCalls(OTHER);
    EXPECT_TRUE(a.Rt().Log().Contains("remote call 'EndRPC' declared again with other rules"));
    EXPECT_EQ(a.Client().CallSender("EndRPC"), RpcSender::Host);
    EXPECT_EQ(a.Client().CallTarget("EndRPC"), RpcTarget::All);
}

TEST_F(RoomClientTest, AViewInAFileCannotNameItsOwnSenderRules) {
    files["templates/Ruled"] = R"({"object": {"name": "Ruled", "components": [
        {"type": "NetworkView", "fields": {"hostOnlyCalls": ["EndRPC"]}}]}})";
    Participant& a = Add("a", /*connect=*/false);
    Runtime::Scope scope(a.Rt());
    // Loads the template through the local assets, with no network in between. An unknown field
    // refuses the whole object instead of being skipped, so a view cannot quietly carry a rule
    // that has no effect.
    EXPECT_EQ(a.Rt().Static<Assets>().Instantiate("templates/Ruled"), nullptr);
    EXPECT_TRUE(a.Rt().Log().Contains("unknown field 'hostOnlyCalls'"));
}

// Where a call goes: the table's target for a method in it, the call's own for one outside.
struct TargetCase {
    const char* name;
    const char* method;
    // Empty means that the call names no target at all, which is fine for a method in the table
    // and an error for one outside it.
    std::optional<RpcTarget> asked;
    bool runsHere;
    bool reachesOthers;
    bool replayedToLaterArrivals;
    const char* warning;  // at the sender; null: none
    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

// Keeps the fixture's table, in which SetupRPC goes to all, buffered, and PingRPC does not appear.
class CallTargetTest : public RoomClientTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(CallTargetTest, GoesWhereTheTableSendsIt) {
    const TargetCase& c = GetParam();
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    if (c.asked) Rpc(a, 1001, c.method, *c.asked);
    else Rpc(a, 1001, c.method);
    // Checked before any frame runs: a call that includes its sender has to have run here already.
    EXPECT_EQ(CallsAt(a, 1001).size(), c.runsHere ? 1u : 0u);
    Settle(a, b);
    EXPECT_EQ(CallsAt(b, 1001).size(), c.reachesOthers ? 1u : 0u);
    // Joins after the call has been delivered, so a call on its copy can have come from nothing
    // but the room's replay.
    Participant& later = Add("later");
    Matchmake(later, 4);
    ASSERT_TRUE(FramesUntil([&] { return TargetOf(later, 1001) != nullptr; }));
    Settle(a, later);
    EXPECT_EQ(CallsAt(later, 1001).size(), c.replayedToLaterArrivals ? 1u : 0u);
    if (c.warning) {
        EXPECT_TRUE(a.Rt().Log().Contains(c.warning));
    } else {
        EXPECT_EQ(a.Rt().Log().Count(LogLevel::Warning), 0);
    }
}

// The second row asks for Others but still runs at the sender and is replayed, because the table
// says all, buffered; the sender is warned of the difference. Outside the table the call's own
// target holds, and with none the call goes nowhere.
INSTANTIATE_TEST_SUITE_P(
    Table, CallTargetTest,
    ::testing::Values(
        TargetCase{"from_the_table", "SetupRPC", std::nullopt, true, true, true, nullptr},
        TargetCase{"the_table_over_the_call", "SetupRPC", RpcTarget::Others, true, true, true,
                   "remote call 'SetupRPC' goes to all, buffered by the table of remote calls, not others"},
        TargetCase{"outside_the_table_buffered", "PingRPC", RpcTarget::AllBuffered, true, true, true, nullptr},
        TargetCase{"outside_the_table_to_others", "PingRPC", RpcTarget::Others, false, true, false, nullptr},
        TargetCase{"outside_the_table_without_a_target", "PingRPC", std::nullopt, false, false, false,
                   "remote call 'PingRPC' is not in the table of remote calls and names no target: not sent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomClientTest, ArgumentsOfTheWrongKindAreDroppedWithAWarning) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    // Three calls that are sent without complaint and fail at the receiver: a text where a Vec2
    // belongs, one value where Hit takes two, and a name no component registered. Arguments are
    // counted from 1 in the warning.
    Rpc(a, 1001, "Hit", RpcTarget::Others, std::string("far"), 1.0f);
    Rpc(a, 1001, "Hit", RpcTarget::Others, Vec2{1, 1});
    Rpc(a, 1001, "Missing", RpcTarget::Others);
    Settle(a, b);
    EXPECT_TRUE(CallsAt(b, 1001).empty());
    EXPECT_TRUE(b.Rt().Log().Contains("argument 1 is a text"));
    EXPECT_TRUE(b.Rt().Log().Contains("1 arguments, the method takes 2"));
    EXPECT_TRUE(b.Rt().Log().Contains("no component here has that method"));
}

TEST_F(RoomClientTest, OwnersStreamStateThatOthersReadWithTheSendTime) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    GameObject* thing = CreateEverywhere(a);
    ASSERT_NE(thing, nullptr);
    thing->GetComponent<CallTarget>()->position = {4.5f, -1.25f};
    thing->GetComponent<CallTarget>()->angle = 30.0f;
    CallTarget* remote = TargetOf(b, 1001);
    ASSERT_NE(remote, nullptr);
    // Both coordinates are exact in binary, so they can be compared with ==. Position and angle
    // are written together, so the angle can be checked as soon as the position has arrived.
    ASSERT_TRUE(FramesUntil([&] { return remote->position == Vec2{4.5f, -1.25f}; }));
    EXPECT_GT(remote->reads, 0);
    EXPECT_FLOAT_EQ(remote->angle, 30.0f);
    EXPECT_NEAR(remote->lastSentTime, b.Client().Time(), 0.1);
    // The owner's own copy is never overwritten by a stream.
    EXPECT_EQ(thing->GetComponent<CallTarget>()->reads, 0);
    // 20 per second at 60 frames per second: a message every third frame, not every frame.
    int before = remote->reads;
    Frames(60);
    // Sixty frames are one second, so about 20 states are due. The tolerance of 2 allows for where
    // the interval begins between two sends.
    EXPECT_NEAR(remote->reads - before, 20, 2);
}

TEST_F(RoomClientTest, MessagesWaitForTheRoomsNewScene) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    Matchmake(a, 4);
    Matchmake(b, 4);
    {
        // Puts the guest in another scene first. If the creation were handled before the arena is
        // loaded, the object would land in the lobby and vanish with it.
        Runtime::Scope scope(b.Rt());
        b.Rt().LoadSceneNow("Lobby");
    }
    // The host loads the arena and creates a thing in it right away; the guest gets both in one go.
    a.Client().LoadLevel("Arena");
    // Steps a's runtime by hand so that b runs no frame before the thing exists. The scene change
    // and the creation are then both waiting for b when FramesUntil starts.
    clock.Advance(FRAME);
    a.Rt().Step(FRAME);  // a's arena is there at the end of this frame
    a.Rt().Step(FRAME);
    ASSERT_EQ(a.Rt().ActiveScene().name, "Arena");
    ASSERT_NE(Create(a), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return b.Client().FindView(1001) != nullptr; }));
    EXPECT_EQ(b.Rt().ActiveScene().name, "Arena");
    NetworkView* copy = b.Client().FindView(1001);
    EXPECT_EQ(copy->GetGameObject().SceneHandle(), b.Rt().ActiveScene().handle);  // not in the lobby that went away
    EXPECT_TRUE(b.Client().IsMessageQueueRunning());
}

TEST_F(RoomClientTest, ALateArrivalLoadsTheRoomsSceneBeforeTheReplayedObjects) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    // Sent without a target, so the table's AllBuffered applies. The buffering is what lets a
    // participant who joins later receive the call.
    Rpc(a, 1001, "SetupRPC");
    ASSERT_TRUE(FramesUntil([&] { return HasCalls(b, 1001, 1); }));
    Participant& c = Add("c");
    Matchmake(c, 4);
    ASSERT_TRUE(FramesUntil([&] { return HasCalls(c, 1001, 1); }));
    EXPECT_EQ(c.Rt().ActiveScene().name, "Arena");
    CallTarget* replayed = TargetOf(c, 1001);
    // Exactly one entry: the call is replayed once, and after the object it belongs to, or there
    // would have been no view to run it on.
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
    // All includes the one who raises the event, so b must hear its own. The number in "OnEvent:0"
    // is the event code, and 0 is an ordinary code.
    all.Receivers = ReceiverGroup::All;
    b.Client().RaiseEvent(0, NetMap{{"ActorNumber", 2}}, all, SendOptions::SendReliable());
    ASSERT_TRUE(FramesUntil([&] { return !a.recorder.calls.empty() && !b.recorder.calls.empty(); }));
    EXPECT_EQ(a.recorder.calls, std::vector<std::string>{"OnEvent:0"});
    EXPECT_EQ(b.recorder.calls, std::vector<std::string>{"OnEvent:0"});
}

TEST_F(RoomClientTest, ACallOrCreationOverTheMessageLimitGoesNowhereAndDoesNotHappenHere) {
    TwoInArena();
    Participant& a = *participants[0];
    Participant& b = *participants[1];
    ASSERT_NE(CreateEverywhere(a), nullptr);
    CallTarget* local = TargetOf(a, 1001);
    CallTarget* remote = TargetOf(b, 1001);
    ASSERT_TRUE(local && remote);
    // The text alone fills the whole allowance, so with the rest of the message around it any call
    // or creation carrying it is over the limit.
    std::string big(MAX_RELIABLE_MESSAGE_BYTES, 'x');
    {
        Runtime::Scope scope(a.Rt());
        NetworkView* view = a.Client().FindView(1001);
        ASSERT_NE(view, nullptr);
        // With All the call would normally run here at once. A refused one must not, or this copy
        // would show something the others never got.
        EXPECT_FALSE(view->RPC("SayRPC", RpcTarget::All, big));
        EXPECT_EQ(a.Client().Instantiate("Thing", Vec3{}, Quat::Identity(), 0, NetList{NetValue(big)}), nullptr);
        // A refusal affects that one message; the next call from the same view goes out as usual.
        EXPECT_TRUE(view->RPC("SayRPC", RpcTarget::All, std::string("small")));
    }
    EXPECT_TRUE(a.Rt().Log().Contains("remote call 'SayRPC' of"));
    EXPECT_TRUE(a.Rt().Log().Contains("creation of 'Thing' of"));
    EXPECT_TRUE(a.Rt().Log().Contains("not sent: over the server's limit"));
    EXPECT_EQ(local->calls, std::vector<std::string>{"Say 5"});  // the refused call did not run here
    ASSERT_TRUE(FramesUntil([&] { return remote->calls.size() == 1; }));
    Settle(a, b);
    EXPECT_EQ(remote->calls, std::vector<std::string>{"Say 5"});
    // The first Thing is 1001, so the refused creation would have been the next id, 1002.
    EXPECT_EQ(a.Client().FindView(1002), nullptr);  // nor the refused creation
    EXPECT_EQ(b.Client().FindView(1002), nullptr);
    EXPECT_TRUE(a.Client().IsConnected());
}

TEST_F(RoomClientTest, ALeaverComesBackAsItselfAndAnExpiredOneLeavesTheListQuietly) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    Matchmake(a, 3);
    Matchmake(b, 3);
    ASSERT_EQ(b.Client().LocalActor(), 2);
    ASSERT_TRUE(b.Client().LeaveRoom());
    ASSERT_TRUE(FramesUntil([&] { return !b.Client().InRoom() && a.recorder.Count("OnPlayerLeftRoom:2") == 1; }));
    ASSERT_TRUE(b.Client().RejoinRoom());
    // The count includes the first arrival: matchmaking gave one OnPlayerEnteredRoom:2 and the
    // return gives the second.
    ASSERT_TRUE(FramesUntil([&] { return b.Client().InRoom() && a.recorder.Count("OnPlayerEnteredRoom:2") == 2; }));
    EXPECT_EQ(b.Client().LocalActor(), 2);
    NetRoomInfo room = RoomOf(a);
    ASSERT_EQ(room.Players.size(), 2u);  // once, and active again
    EXPECT_FALSE(room.Players[1].IsInactive);
    EXPECT_EQ(room.PlayerCount, 2);

    // Gone again past its time: out of the list, without another leave callback.
    ASSERT_TRUE(b.Client().LeaveRoom());
    ASSERT_TRUE(FramesUntil([&] { return a.recorder.Count("OnPlayerLeftRoom:2") == 2; }));
    // One second past the default time a place is kept for a leaver. The clock is manual, so the
    // test jumps there instead of waiting.
    clock.Advance(ServerConfig{}.inactiveTtl + 1.0);
    ASSERT_TRUE(FramesUntil([&] { return RoomOf(a).Players.size() == 1; }));
    // Still 2, one for each leave: dropping an expired player changes the list but is not
    // announced as another departure.
    EXPECT_EQ(a.recorder.Count("OnPlayerLeftRoom:2"), 2);
    // Marks the end of the callbacks so far, so that the wait below accepts a failure that comes
    // after this rejoin and no older one.
    size_t from = b.recorder.calls.size();
    ASSERT_TRUE(b.Client().RejoinRoom());
    ASSERT_TRUE(FramesUntil([&] { return CalledSince(b, from, "OnJoinRoomFailed"); }));
    EXPECT_FALSE(b.Client().InRoom());
}

// Every comeback gives a new token, which the client keeps for its next one: it comes back as
// often as it leaves, each time as itself.
TEST_F(RoomClientTest, ALeaverComesBackAgainAndAgainWithTheTokenItsLastComebackGave) {
    Participant& a = Add("a");
    Participant& b = Add("b");
    Matchmake(a, 3);
    Matchmake(b, 3);
    ASSERT_EQ(b.Client().LocalActor(), 2);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(b.Client().LeaveRoom());
        ASSERT_TRUE(FramesUntil([&] { return !b.Client().InRoom() && a.recorder.Count("OnPlayerLeftRoom:2") == round; }));
        size_t from = b.recorder.calls.size();
        ASSERT_TRUE(b.Client().RejoinRoom());
        ASSERT_TRUE(FramesUntil([&] { return b.Client().InRoom() || CalledSince(b, from, "OnJoinRoomFailed"); }));
        ASSERT_TRUE(b.Client().InRoom()) << "refused at comeback " << round;
        EXPECT_EQ(b.Client().LocalActor(), 2);
    }
    EXPECT_EQ(RoomOf(a).PlayerCount, 2);
}

// A third party in the room speaking the raw protocol sends many calls that each make the
// receiver write a warning: a few lines per sender and interval, then one line summing up.
struct RepeatedCase {
    const char* name;
    uint32_t view;
    const char* method;
    const char* warning;  // what each logged line says
    friend void PrintTo(const RepeatedCase& c, std::ostream* os) { *os << c.name; }
};

class RepeatedWarningTest : public RoomClientTest, public ::testing::WithParamInterface<RepeatedCase> {};

TEST_P(RepeatedWarningTest, AreCappedPerSenderAndSummedUpAfterTheInterval) {
    const RepeatedCase& c = GetParam();
    TwoInArena();
    Participant& a = *participants[0];
    ASSERT_NO_FATAL_FAILURE(JoinRaw());
    // Counts the log entries of participant a that contain the text, so the tests can tell one
    // warning from several, which Contains cannot.
    auto lines = [&](const std::string& text) {
        int n = 0;
        for (auto& entry : a.Rt().Log().Captured()) n += entry.text.find(text) != std::string::npos;
        return n;
    };
    // Spread over frames so that the server passes them all on. The cap under test is the
    // receiver's logging, and the sum below needs the full number to arrive.
    const int SENT = 200;  // one a frame, within the server's rate
    for (int i = 0; i < SENT; ++i) {
        raw->RemoteCall(c.view, c.method, knockoff::net::RPC_TARGET_OTHERS);
        Frames(1);
        raw->Service();
    }
    ASSERT_TRUE(RawFramesUntil([&] { return lines(c.warning) >= 5; }));
    // Reaching five lines does not show that they stop there. These further frames give a sixth
    // the chance to appear before the exact check.
    Frames(10);
    EXPECT_EQ(lines(c.warning), 5);
    // Five of the 200 calls were written out, so the line must speak of 195 more and name the raw
    // party's actor number.
    std::string summary = fmt::format("{} more warnings about messages from actor {} not logged", SENT - 5, rawActor);
    ASSERT_TRUE(RawFramesUntil([&] { return lines(summary) == 1; })) << "no line summing up the rest";
    // A new interval: the next one is written again.
    raw->RemoteCall(c.view, c.method, knockoff::net::RPC_TARGET_OTHERS);
    ASSERT_TRUE(RawFramesUntil([&] { return lines(c.warning) == 6; }));
}

// Three different reasons for a warning, all under the same cap: a view that does not exist here,
// a host-only method sent by a party that is not host, and a method the Referee's component does
// not register.
INSTANTIATE_TEST_SUITE_P(
    Calls, RepeatedWarningTest,
    ::testing::Values(RepeatedCase{"to_a_view_not_here", 77, "Hit", "for view 77, which is not here"},
                      RepeatedCase{"against_the_sender_rule", 5, "EndRPC", "dropped remote call 'EndRPC' on view 5"},
                      RepeatedCase{"to_a_method_not_here", 5, "NoSuchRPC", "'NoSuchRPC' on view 5: no component"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomClientTest, ADisconnectCarriesItsCause) {
    Participant& a = Add("a");
    Matchmake(a, 2);
    server->Shutdown();
    // A shutdown is announced to the client, so it ends with a cause of its own and no longer
    // counts as being in a room.
    ASSERT_TRUE(FramesUntil([&] { return a.recorder.Count("OnDisconnected") > 0; }));
    EXPECT_EQ(a.recorder.calls.back(), "OnDisconnected");
    EXPECT_STREQ(DisconnectCauseName(a.recorder.lastCause), "ServerShutdown");
    EXPECT_FALSE(a.Client().InRoom());
}

TEST_F(RoomClientTest, CreationsOfUnknownOrUnsafeTemplatesAreRefused) {
    TwoInArena();
    Participant& a = *participants[0];
    ASSERT_NO_FATAL_FAILURE(JoinRaw());
    // The raw party is third to join, so its own ids start at 3001. The creations are then refused
    // for their template names and not for ids that belong to someone else.
    uint32_t view = 3001;
    for (const char* name : {"../../secrets", "Nothing"}) {
        knockoff::net::CreateObject c;
        c.set_template_name(name);
        c.add_view_ids(view++);
        raw->CreateObject(c);
        raw->Service();
    }
    // A refused creation leaves no object to wait for, so the warnings show that both messages
    // were handled. The missing views mean something only after that.
    ASSERT_TRUE(RawFramesUntil([&] {
        return a.Rt().Log().Contains("created '../../secrets', a template that is not here") &&
               a.Rt().Log().Contains("created 'Nothing', a template that is not here");
    }));
    EXPECT_EQ(a.Client().FindView(3001), nullptr);
    EXPECT_EQ(a.Client().FindView(3002), nullptr);
}

TEST_F(RoomClientTest, OfflineTheLocalParticipantIsHostAndOwnerOfEverything) {
    Participant& a = Add("a", /*connect=*/false);
    a.Client().SetOfflineMode(true);
    Frames(1);
    EXPECT_EQ(a.recorder.calls, std::vector<std::string>{"OnConnectedToMaster"});
    // No frame of a server is involved, yet the request ends in a room of its own with the same
    // callbacks a created room gives online.
    a.Client().JoinRandomRoom(1);
    Frames(1);
    ASSERT_FALSE(a.recorder.calls.empty());
    EXPECT_EQ(a.recorder.calls.back(), "OnJoinedRoom");
    EXPECT_EQ(a.recorder.Count("OnCreatedRoom"), 1);
    EXPECT_TRUE(a.Client().IsMasterClient());
    a.Client().LoadLevel("Arena");
    Frames(2);
    EXPECT_EQ(a.Rt().ActiveScene().name, "Arena");
    GameObject* thing = Create(a);
    ASSERT_NE(thing, nullptr);
    EXPECT_TRUE(thing->GetComponent<NetworkView>()->IsMine());
    ASSERT_NE(a.Client().FindView(5), nullptr);
    EXPECT_TRUE(a.Client().FindView(5)->IsMine());
    // EndRPC is host-only in the fixture's table, so it runs because the local participant counts
    // as host. It runs before the next frame, unlike the event below, which is delivered in one.
    Rpc(a, 5, "EndRPC", 1);
    EXPECT_EQ(CallsAt(a, 5), std::vector<std::string>{"End 1"});
    RaiseEventOptions all;
    all.Receivers = ReceiverGroup::All;
    a.Client().RaiseEvent(3, NetValue(), all, SendOptions::SendReliable());
    Frames(1);
    EXPECT_EQ(a.recorder.calls.back(), "OnEvent:3");
    a.Client().LeaveRoom();
    Frames(1);
    EXPECT_EQ(a.recorder.calls.back(), "OnConnectedToMaster");
    // Holds for the whole in-memory network: the one participant was added without connecting, so
    // a single datagram would mean that offline mode had used the transport.
    EXPECT_EQ(network->DatagramCount(), 0u);  // nothing went anywhere
}

}  // namespace
}  // namespace Engine::NetTest
