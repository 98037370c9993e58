// Connection and matchmaking, participant by participant over one in-process room server.

#include "LobbyLockstep.h"

namespace LobbyTest {
namespace {

using Mode = NetworkManager::GameMode;

// gtest builds a new fixture object for each test, so the room server, the peer numbers and the
// participants start afresh. LostConnectionTest derives from this class and depends on that when
// it addresses a guest by its peer number.
class NetworkManagerTest : public LobbyLockstep {};

// Boot returns with the participant already connected and in the menu, since no Frames call stands
// between it and the checks. The other tests rely on that when they call Choose right after Boot.
TEST_F(NetworkManagerTest, ConnectingLeadsToTheMenuWithItsMusic) {
    Participant& a = Boot("a");
    EXPECT_TRUE(a.Logged("Connected to master"));
    EXPECT_EQ(a.Scene(), "Menu");
    EXPECT_TRUE(a.Music().IsPlaying());
    EXPECT_EQ(a.Music().GetClip().name, "Menu");
    // With this flag the guests follow the scene their host loads. The match tests depend on it,
    // because a guest there does nothing itself to leave the menu.
    EXPECT_TRUE(a.Client().AutomaticallySyncScene);
    // The manager survives scene loads: its object is still the instance after the menu came.
    EXPECT_NE(&a.Network(), nullptr);
}

TEST_F(NetworkManagerTest, PracticeStartsAtOnceInAClosedRoomOfItsOwn) {
    Participant& a = Boot("a");
    Choose(a, Mode::PRACTICE);
    // Choosing a mode only starts the work. Creating the room, entering it and loading the scene
    // take several lockstep frames, which is why a Frames call stands between an action and its
    // checks throughout.
    Frames(6);
    EXPECT_TRUE(a.Logged("Room created"));
    EXPECT_TRUE(a.Logged("Check room"));
    EXPECT_EQ(a.Scene(), "Practice");
    EXPECT_EQ(a.Music().GetClip().name, "Match");
    // The whole list is compared, so a repeated or an extra count fails as well as a wrong one. A
    // practice room holds one participant and is therefore full on arrival.
    EXPECT_EQ(a.counter, std::vector<std::string>{"1/1"});
    ASSERT_NE(a.Client().CurrentRoom(), nullptr);
    auto room = server->FindRoom(a.Client().CurrentRoom()->Name);
    // FindRoom gives an optional. The assertion has to come before the room is dereferenced below.
    ASSERT_TRUE(room.has_value());
    EXPECT_FALSE(room->open);
    EXPECT_FALSE(room->visible);
    EXPECT_EQ(room->scene, "Practice");
}

TEST_F(NetworkManagerTest, PvpCountsOneOfTwoThenTwoOfTwoAndStartsWhenFull) {
    Participant& a = Boot("a");
    Participant& b = Boot("b");
    Choose(a, Mode::PVP);
    Frames(6);
    // One of two is not enough to start, so a keeps its scene and sees a single count.
    EXPECT_EQ(a.counter, std::vector<std::string>{"1/2"});
    EXPECT_EQ(a.Scene(), "Menu");
    Choose(b, Mode::PVP);
    Frames(8);
    EXPECT_EQ(a.counter, (std::vector<std::string>{"1/2", "2/2"}));
    // b enters a room that already holds a, so its first count is the full one and 1/2 does not
    // appear in its list.
    EXPECT_EQ(b.counter, std::vector<std::string>{"2/2"});
    EXPECT_EQ(a.canStart, 1);  // the host only
    EXPECT_EQ(b.canStart, 0);
    EXPECT_EQ(a.Scene(), "Pvp");
    EXPECT_EQ(b.Scene(), "Pvp");
}

TEST_F(NetworkManagerTest, TwoPlayersPressingPvpInTheSameFrameMeetAndStart) {
    Participant& a = Boot("a");
    Participant& b = Boot("b");
    Choose(a, Mode::PVP);
    Choose(b, Mode::PVP);  // neither finds a room, both create one
    // How long the two need to find each other is not fixed, so the loop steps one frame at a time
    // and stops as soon as both have arrived. After 600 frames it gives up, and the scene checks
    // below report the failure.
    for (int i = 0; i < 600 && (a.Scene() != "Pvp" || b.Scene() != "Pvp"); ++i) Frames(1);
    EXPECT_EQ(a.Scene(), "Pvp");
    EXPECT_EQ(b.Scene(), "Pvp");
    ASSERT_FALSE(a.counter.empty());
    ASSERT_FALSE(b.counter.empty());
    // Only the last count is compared, because what each saw before they met depends on which of
    // them ended up as host. The assertions above keep back() from being called on an empty list,
    // which would be undefined.
    EXPECT_EQ(a.counter.back(), "2/2");
    EXPECT_EQ(b.counter.back(), "2/2");
    // One of them made the room and hosts the match; the other only joined it.
    EXPECT_NE(a.Logged("Room created"), b.Logged("Room created"));
    // Either participant may become the host, so the checks do not name one: the start offers add
    // up to one, and exactly one of the two is master client.
    EXPECT_EQ(a.canStart + b.canStart, 1);
    EXPECT_NE(a.Client().IsMasterClient(), b.Client().IsMasterClient());
}

TEST_F(NetworkManagerTest, BattleRoyaleOffersStartFromTheSecondArrivalAndTheHostStartsEarly) {
    Participant& a = Boot("a");
    Participant& b = Boot("b");
    Participant& c = Boot("c");
    Choose(a, Mode::BATTLEROYALE);
    Frames(6);
    // A lone participant gets no start offer. Each further arrival raises the host's count by one,
    // so it reads 0, 1 and 2 for one, two and three participants.
    EXPECT_EQ(a.canStart, 0);
    Choose(b, Mode::BATTLEROYALE);
    Frames(6);
    EXPECT_EQ(a.canStart, 1);
    Choose(c, Mode::BATTLEROYALE);
    Frames(6);
    EXPECT_EQ(a.canStart, 2);
    EXPECT_EQ(a.counter.back(), "3/5");
    EXPECT_EQ(a.Scene(), "Menu");  // 3 of 5: waiting

    {
        // Each participant has its own runtime, and the scope makes a's the current one while the
        // test calls into its manager directly. The braces end it before Frames steps the
        // participants again.
        Engine::Runtime::Scope scope(a.Rt());
        a.Network().StartGameWithCurrentMode();  // the start button
    }
    Frames(6);
    for (Participant* p : {&a, &b, &c}) EXPECT_EQ(p->Scene(), "BattleRoyale");

    // The running match is closed: a fourth looks elsewhere and gets a room of its own.
    Participant& d = Boot("d");
    Choose(d, Mode::BATTLEROYALE);
    Frames(6);
    EXPECT_NE(d.Client().CurrentRoom()->Name, a.Client().CurrentRoom()->Name);
    // A count that begins at 1/5 shows that d opened a new room. Had it entered the running one,
    // it would have been the fourth.
    EXPECT_EQ(d.counter, std::vector<std::string>{"1/5"});
}

TEST_F(NetworkManagerTest, BattleRoyaleStartsByItselfAtTheFifthArrival) {
    // The pointers are kept while further participants are booted, so Boot must hand out
    // references that stay valid as more are added.
    std::vector<Participant*> all;
    for (int i = 0; i < 5; ++i) all.push_back(&Boot("p" + std::to_string(i)));
    for (int i = 0; i < 4; ++i) {
        Choose(*all[i], Mode::BATTLEROYALE);
        Frames(6);
        // Checked after each of the first four arrivals, so a start that comes too early is caught
        // at the arrival that caused it. all[0] chose first and is the host.
        EXPECT_EQ(all[0]->Scene(), "Menu");
    }
    Choose(*all[4], Mode::BATTLEROYALE);
    Frames(8);
    for (Participant* p : all) EXPECT_EQ(p->Scene(), "BattleRoyale");
    EXPECT_EQ(all[0]->canStart, 4);  // at 2, 3, 4 and 5 participants
}

TEST_F(NetworkManagerTest, PvpAndFightingShareAPoolAndTheHostsModeDecidesTheScene) {
    Participant& fighter = Boot("fighter");
    Participant& pvp = Boot("pvp");
    // The fighter has to be in its room before the other one searches. That makes it the host, and
    // its mode then picks the scene for both, although the second participant chose PVP.
    Choose(fighter, Mode::FIGHTING);
    Frames(6);
    Choose(pvp, Mode::PVP);
    Frames(8);
    EXPECT_EQ(pvp.Client().CurrentRoom()->Name, fighter.Client().CurrentRoom()->Name);
    EXPECT_EQ(fighter.Scene(), "Fighting");
    EXPECT_EQ(pvp.Scene(), "Fighting");
}

// c leaves a running match of three. The two who remain each raise one leave event that reaches
// both of them, so a and b each record two events: their own and the other's.
TEST_F(NetworkManagerTest, OneLeavingSendsEveryoneBackWithOneLeaveRoomFromEachRemainingParticipant) {
    Participant& a = Boot("a");
    Participant& b = Boot("b");
    Participant& c = Boot("c");
    for (Participant* p : {&a, &b, &c}) {
        Choose(*p, Mode::BATTLEROYALE);
        Frames(6);
    }
    {
        Engine::Runtime::Scope scope(a.Rt());
        a.Network().StartGameWithCurrentMode();
    }
    Frames(6);
    ASSERT_EQ(c.Scene(), "BattleRoyale");
    // Whatever was recorded while the room filled and the match started is dropped, so the counts
    // below cover the leaving alone.
    for (Participant* p : {&a, &b, &c}) p->observer.events.clear();

    // c presses back: leaves and loads the menu.
    c.Client().LeaveRoom();
    Frames(10);
    // Actor numbers follow the order of joining: a entered first and b second.
    const int aActor = 1, bActor = 2;
    for (Participant* p : {&a, &b}) {
        std::vector<std::pair<int, int>> leaveEvents;
        for (auto& e : p->observer.events)
            if (e.first == 0) leaveEvents.push_back(e);
        // This must be an assertion, because the next line indexes both entries.
        ASSERT_EQ(leaveEvents.size(), 2u) << p->Rt().ParticipantName();
        // The set makes the check independent of the order of arrival. Two events from the same
        // sender would collapse into one entry and fail the comparison.
        std::set<int> senders{leaveEvents[0].second, leaveEvents[1].second};
        EXPECT_EQ(senders, (std::set<int>{aActor, bActor}));
        EXPECT_EQ(p->Scene(), "Menu");
        EXPECT_FALSE(p->Client().InRoom());
        EXPECT_EQ(p->Network().CurrentGameMode(), Mode::None);
    }
    EXPECT_EQ(c.Scene(), "Menu");
    EXPECT_EQ(c.Network().CurrentGameMode(), Mode::None);
    // c had left before the others raised their events, so none of them reached it.
    EXPECT_TRUE(c.observer.events.empty());
    EXPECT_EQ(server->RoomCount(), 0u);
    EXPECT_EQ(server->Stats().Dropped(), 0u);  // the repeated leaves were harmless
}

TEST_F(NetworkManagerTest, OtherEventCodesChangeNothing) {
    Participant& a = Boot("a");
    Participant& b = Boot("b");
    Choose(a, Mode::BATTLEROYALE);
    Frames(6);
    Choose(b, Mode::BATTLEROYALE);
    Frames(6);
    Engine::RaiseEventOptions all;
    // The sender is among the receivers, so b has to ignore its own events just as a ignores b's.
    all.Receivers = Engine::ReceiverGroup::All;
    for (uint8_t code : {uint8_t(NetworkManager::NetEventCodes::DisplayTimeLeft), uint8_t(NetworkManager::NetEventCodes::GameOver),
                         uint8_t(NetworkManager::NetEventCodes::LimbDetached), uint8_t(200)})
        b.Client().RaiseEvent(code, Engine::NetValue(), all, Engine::SendOptions::SendReliable());
    Frames(6);
    // All four events did arrive at a. Without this check the unchanged state below could simply
    // mean that nothing was delivered.
    EXPECT_EQ(a.observer.events.size(), 4u);
    for (Participant* p : {&a, &b}) {
        EXPECT_TRUE(p->Client().InRoom());
        EXPECT_EQ(p->Scene(), "Menu");
        EXPECT_EQ(p->Network().CurrentGameMode(), Mode::BATTLEROYALE);
    }
}

// Two participants in a running PvP match.
class LostConnectionTest : public NetworkManagerTest {
protected:
    // The host boots and enters its room before the guest exists. This fixes who hosts and gives
    // the guest the later peer number, which the callers use to drop it. The prefix keeps names
    // apart when one test builds several matches. The checks are EXPECT because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    std::pair<Participant*, Participant*> PvpMatch(const std::string& prefix) {
        Participant& host = Boot(prefix + "-host");
        Choose(host, Mode::PVP);
        Frames(6);
        Participant& guest = Boot(prefix + "-guest");
        Choose(guest, Mode::PVP);
        Frames(8);
        EXPECT_EQ(host.Scene(), "Pvp");
        EXPECT_EQ(guest.Scene(), "Pvp");
        return {&host, &guest};
    }
    // The message is matched as a part of the text shown. Pass a non-empty one: find locates an
    // empty string in any text, so the check would pass whatever the manager says.
    static void ExpectBackInTheMenu(Participant& p, const std::string& message) {
        EXPECT_EQ(p.Scene(), "Menu") << p.Rt().ParticipantName();
        EXPECT_FALSE(p.Client().InRoom());
        EXPECT_EQ(p.Network().CurrentGameMode(), Mode::None);
        EXPECT_EQ(p.Music().GetClip().name, "Menu");
        EXPECT_NE(p.Network().ConnectionMessage().find(message), std::string::npos)
            << p.Rt().ParticipantName() << ": '" << p.Network().ConnectionMessage() << "'";
    }
};

TEST_F(LostConnectionTest, TheServerDroppingAGuestInAMatchTakesItBackToTheMenuWithWhatHappened) {
    struct Case {
        Engine::DisconnectCause cause;
        const char* logged;
        const char* message;
    } cases[] = {
        {Engine::DisconnectCause::Timeout, "Disconnected with reason Timeout", "stopped answering"},
        {Engine::DisconnectCause::Flooding, "Disconnected with reason Flooding", "dropped this game"},
        {Engine::DisconnectCause::HandshakeTimeout, "Disconnected with reason HandshakeTimeout", "Connection lost"},
        {Engine::DisconnectCause::ServerDraining, "Disconnected with reason ServerDraining", "is going away"},
    };
    Engine::PeerId guestPeer = 1;  // memory links are numbered in the order participants connect
    for (const Case& c : cases) {
        auto [host, guest] = PvpMatch(Engine::DisconnectCauseName(c.cause));
        serverTransport.Disconnect(guestPeer, c.cause);
        Frames(10);
        EXPECT_TRUE(guest->Logged(c.logged)) << c.logged;
        ExpectBackInTheMenu(*guest, c.message);
        // The host loses its opponent the usual way: back to the menu, with nothing to report.
        EXPECT_EQ(host->Scene(), "Menu");
        EXPECT_TRUE(host->Client().IsConnected());
        EXPECT_EQ(host->Network().ConnectionMessage(), "");
        guestPeer += 2;
    }
}

TEST_F(LostConnectionTest, AServerThatShutsDownSendsEveryoneInTheMatchBackToTheMenu) {
    auto [host, guest] = PvpMatch("shutdown");
    server->Shutdown();  // the host's game, which embeds the server, quits
    Frames(6);
    for (Participant* p : {host, guest}) {
        EXPECT_TRUE(p->Logged("Disconnected with reason ServerShutdown"));
        // The game must have stayed disconnected rather than merely passed through that state on
        // its way to the menu.
        EXPECT_EQ(p->Client().GetState(), Engine::RoomClient::State::Disconnected);
        ExpectBackInTheMenu(*p, "the room server shut down");
    }
}

TEST_F(LostConnectionTest, AServerThatCannotBeReachedLeavesTheParticipantInTheMenuWithAMessage) {
    // The second argument gives this participant a memory network of its own, apart from the one
    // the fixture's server uses, so its first connection attempt fails.
    Participant& a = Boot("alone", Engine::MemoryNetwork::Create());  // nobody listens there
    EXPECT_TRUE(a.Logged("Disconnected with reason ConnectFailed"));
    EXPECT_FALSE(a.Logged("Connected to master"));
    ExpectBackInTheMenu(a, "Could not reach the room server");
}

TEST_F(LostConnectionTest, JoiningARoomClearsTheMessage) {
    auto [host, guest] = PvpMatch("first");
    // The guest was the second to connect, which makes it peer 1.
    serverTransport.Disconnect(1, Engine::DisconnectCause::Timeout);
    Frames(10);
    // A message must be there first, otherwise finding it empty at the end would prove nothing.
    ASSERT_NE(guest->Network().ConnectionMessage(), "");
    guest->Client().ConnectUsingSettings();
    Frames(4);
    EXPECT_EQ(guest->Scene(), "Menu");
    EXPECT_NE(guest->Network().ConnectionMessage(), "") << "still shown once connected again";
    // Practice needs no second participant, so the guest enters a room whatever the former host is
    // doing. Entering is what clears the message; reconnecting alone did not.
    Choose(*guest, Mode::PRACTICE);
    Frames(6);
    EXPECT_EQ(guest->Scene(), "Practice");
    EXPECT_EQ(guest->Network().ConnectionMessage(), "");
}

TEST_F(NetworkManagerTest, EveryReturnToTheMenuLoadsItOnce) {
    // a leaves its room; b, when it is in the room too, is sent back by the LeaveRoom events.
    struct Case {
        const char* name;
        Mode mode;
        bool bJoins;
    } cases[] = {
        {"back button while waiting alone", Mode::BATTLEROYALE, false},
        {"the other participant leaves the waiting room", Mode::BATTLEROYALE, true},
        {"the other participant leaves the match", Mode::PVP, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        // The round number keeps the names apart, because the participants of earlier rounds
        // remain in the fixture.
        std::string suffix = std::to_string(round++);
        Participant& a = Boot("a" + suffix);
        Participant& b = Boot("b" + suffix);
        Choose(a, c.mode);
        Frames(6);
        if (c.bJoins) Choose(b, c.mode);
        Frames(8);
        // Booting has already loaded the menu, so the loads are counted from here and only the
        // return is measured. By this point the PVP pair is in its match, while the battle royale
        // rooms are still waiting.
        int aBefore = Loads(a, "Menu"), bBefore = Loads(b, "Menu");
        a.Client().LeaveRoom();
        Frames(12);
        EXPECT_EQ(a.Scene(), "Menu") << c.name;
        EXPECT_EQ(Loads(a, "Menu") - aBefore, 1) << c.name;
        // b stayed in the menu in this case and has no return to check.
        if (!c.bJoins) continue;
        EXPECT_EQ(b.Scene(), "Menu") << c.name;
        EXPECT_EQ(Loads(b, "Menu") - bBefore, 1) << c.name;
    }
}

TEST_F(NetworkManagerTest, AFailedRoomCreationIsLoggedWithTheServicesMessage) {
    Participant& a = Boot("a");
    Engine::RoomOptions options;
    options.MaxPlayers = 2;
    // The call goes straight to the client with a name of 100 characters, over the limit of 64.
    // The refusal has to reach the manager's log and leave the participant where it was.
    a.Client().CreateRoom(std::string(100, 'x'), options);
    Frames(4);
    EXPECT_TRUE(a.Logged("room name longer than 64 or unprintable"));
    EXPECT_EQ(a.Scene(), "Menu");
}

TEST_F(NetworkManagerTest, OnlyTheHostsCallsCount) {
    // The game's table is declared to the room client by the manager at start-up.
    Participant& a = Boot("a");
    EXPECT_EQ(a.Client().CallSender("OnGameEndRPC"), Engine::RpcSender::Host);
    EXPECT_EQ(a.Client().CallSender("OnCollisionWithPlayerRPC"), Engine::RpcSender::Host);
    EXPECT_EQ(a.Client().CallSender("OnDetachedRPC"), Engine::RpcSender::Host);
    EXPECT_EQ(a.Client().CallSender("SetupRPC"), Engine::RpcSender::Owner);
    // A name missing from the table may be sent by anyone. A new remote call that only the host or
    // the owner may send therefore has to be added to the declaration.
    EXPECT_EQ(a.Client().CallSender("AnythingElse"), Engine::RpcSender::Anyone);
}

}  // namespace
}  // namespace LobbyTest
