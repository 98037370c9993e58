// Bots asked into a participant's room: each its own runtime and room client, joining that room
// by name through the same server, leaving with the participant that asked for them.

#include "LobbyLockstep.h"

#include <fmt/format.h>

namespace LobbyTest {
namespace {

using Mode = NetworkManager::GameMode;

class BotSeatsTest : public LobbyLockstep {
protected:
    // A booted participant whose game can make bots, in a room of the mode (found or made).
    Participant& HostIn(Mode mode) {
        Participant& host = Boot("host");
        ProvideBots(host);
        Choose(host, mode);
        EXPECT_TRUE(FramesUntil([&] { return host.Client().InRoom(); })) << "the host never got a room";
        return host;
    }
    static std::string RoomName(Participant& p) {
        const Engine::NetRoomInfo* room = p.Client().CurrentRoom();
        return room ? room->Name : "";
    }
    static int Players(Participant& p) {
        const Engine::NetRoomInfo* room = p.Client().CurrentRoom();
        return room ? room->PlayerCount : 0;
    }
    // Every participant goes, its runtime before what its room client calls back.
    void DropAll() {
        for (auto& p : participants) p->runtime.reset();
        participants.clear();
    }
    // Every bot of the participant in that scene.
    bool BotsIn(Participant& p, const std::string& scene) {
        for (auto& seat : Bots(p).Seats())
            if (seat->GetRuntime().ActiveScene().name != scene) return false;
        return !Bots(p).Seats().empty();
    }
};

TEST_F(BotSeatsTest, FillSeatsBotsUntilTheRoomIsFullAndTheFullRoomStartsTheMatch) {
    Participant& host = HostIn(Mode::BATTLEROYALE);
    std::string room = RoomName(host);
    // The room holds five and the host takes one seat, which leaves four.
    EXPECT_EQ(Bots(host).FreeSeats(), 4);
    EXPECT_EQ(Bots(host).Fill(), 4);
    // No frame has run since Fill, so none of the bots has joined yet. The count must already
    // include seats that were only asked for, or a second Fill would send four more.
    EXPECT_EQ(Bots(host).FreeSeats(), 0) << "seats bots are on their way to are not free";
    EXPECT_EQ(Bots(host).Fill(), 0);
    ASSERT_TRUE(FramesUntil([&] { return host.Scene() == "BattleRoyale" && BotsIn(host, "BattleRoyale"); }))
        << "host in " << host.Scene() << " with " << Players(host) << " players";

    EXPECT_EQ(Loads(host, "BattleRoyale"), 1) << "started once, by the full room";
    std::set<int> actors;
    for (auto& seat : Bots(host).Seats()) {
        EXPECT_EQ(seat->GetState(), BotSeat::State::InRoom);
        EXPECT_EQ(seat->Client().CurrentRoom()->Name, room) << "bot " << seat->Number();
        EXPECT_FALSE(seat->Client().IsMasterClient());
        actors.insert(seat->Client().LocalActor());
    }
    // A set drops duplicates, so holding exactly 2 to 5 proves that the four bots got different
    // numbers.
    EXPECT_EQ(actors, (std::set<int>{2, 3, 4, 5})) << "an actor number of its own each";
    auto summary = server->FindRoom(room);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->players, 5);
    EXPECT_FALSE(summary->open) << "a full room with bots is closed to strangers as any full room";

    // A newcomer choosing the same mode must end up in another room, leaving the full one at five
    // players.
    Participant& stranger = Boot("stranger");
    Choose(stranger, Mode::BATTLEROYALE);
    ASSERT_TRUE(FramesUntil([&] { return stranger.Client().InRoom(); }));
    EXPECT_NE(RoomName(stranger), room);
    EXPECT_EQ(server->FindRoom(room)->players, 5);
}

// Which seats bots may take, and how many of three asked for are sent.
enum class Situation { NoMaker, AtTheMenu, Alone, WithAGuest, AfterAskingTwo, Closed, NoLimit, Offline };
// One situation of the host's room with the outcome expected from it. The number sent is the
// smaller of three and the free seats: 4 free sends 3, 2 free sends 2.
struct FreeSeatCase {
    const char* name;
    Situation situation;
    int freeSeats;
    int askedOfThree;
    const char* says;  // in the log, when fewer than three were asked
};

// GoogleTest finds this overload by its name and prints the case's name in messages in place of
// the raw bytes of the struct.
void PrintTo(const FreeSeatCase& c, std::ostream* out) { *out << c.name; }

class BotFreeSeatsTest : public BotSeatsTest, public ::testing::WithParamInterface<FreeSeatCase> {};

TEST_P(BotFreeSeatsTest, BotsTakeOnlyFreeSeatsOfTheRoomThisGameIsIn) {
    const FreeSeatCase& c = GetParam();
    Participant& host = Boot("host");
    // The no_maker case enters a room like the others, so its zero seats can come only from the
    // missing maker and not from a missing room.
    if (c.situation != Situation::NoMaker) ProvideBots(host);
    // A failed ASSERT inside the lambda leaves only the lambda; the failure is recorded but the
    // test goes on.
    auto enter = [&](Mode mode) {
        Choose(host, mode);
        ASSERT_TRUE(FramesUntil([&] { return host.Client().InRoom(); }));
    };
    switch (c.situation) {
        case Situation::AtTheMenu: break;
        case Situation::NoMaker:
        case Situation::Alone: enter(Mode::BATTLEROYALE); break;
        case Situation::WithAGuest: {
            enter(Mode::BATTLEROYALE);
            Participant& guest = Boot("guest");
            Choose(guest, Mode::BATTLEROYALE);
            ASSERT_TRUE(FramesUntil([&] { return Players(host) == 2; }));
            break;
        }
        case Situation::AfterAskingTwo:
            enter(Mode::BATTLEROYALE);
            // The two bots are not waited for, so they are still on their way when the seats are
            // counted: 4 - 2 = 2.
            ASSERT_EQ(Bots(host).Ask(2), 2);
            break;
        case Situation::Closed:
            enter(Mode::BATTLEROYALE);
            host.Client().SetRoomOpen(false);
            // Closing the room is not assumed to be immediate. The test waits until the host's own
            // view of the room shows it closed, since the free seats are asked of the host.
            ASSERT_TRUE(FramesUntil([&] { return !host.Client().CurrentRoom()->IsOpen; }));
            break;
        case Situation::NoLimit: {
            Engine::Runtime::Scope scope(host.Rt());
            // Default options set no player limit. The expected result is no free seats at all,
            // not an unlimited number.
            host.Client().CreateRoom("", Engine::RoomOptions{});
            ASSERT_TRUE(FramesUntil([&] { return host.Client().InRoom(); }));
            break;
        }
        case Situation::Offline: {
            Engine::Runtime::Scope scope(host.Rt());
            host.Client().SetOfflineMode(true);
            Frames(2);
            enter(Mode::BATTLEROYALE);
            break;
        }
    }
    // Seats may already be taken up by earlier bots. After asking for two this is 2, and the two
    // more that are sent bring it to 4.
    size_t before = Bots(host).Count();
    EXPECT_EQ(Bots(host).FreeSeats(), c.freeSeats);
    {
        Engine::Runtime::Scope scope(host.Rt());
        EXPECT_EQ(Bots(host).Ask(3), c.askedOfThree);
    }
    EXPECT_EQ(Bots(host).Count(), before + size_t(c.askedOfThree));
    // Null for the cases where all three are sent, as there is no shortfall to log.
    if (c.says) {
        EXPECT_TRUE(host.Logged(c.says));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, BotFreeSeatsTest,
    ::testing::Values(FreeSeatCase{"no_maker", Situation::NoMaker, 0, 0, "this game cannot make them"},
                      FreeSeatCase{"at_the_menu", Situation::AtTheMenu, 0, 0, "bots join only a room this game is in"},
                      FreeSeatCase{"alone_in_five", Situation::Alone, 4, 3, nullptr},
                      FreeSeatCase{"with_a_guest", Situation::WithAGuest, 3, 3, nullptr},
                      FreeSeatCase{"two_bots_on_their_way", Situation::AfterAskingTwo, 2, 2, "asking 2 bot(s), not 3"},
                      FreeSeatCase{"closed_room", Situation::Closed, 0, 0, "is free for a bot"},
                      FreeSeatCase{"room_without_a_limit", Situation::NoLimit, 0, 0, "is free for a bot"},
                      FreeSeatCase{"offline", Situation::Offline, 0, 0, "is free for a bot"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bot is asked for the host's room; a stranger takes the seat first and the match starts.
// The bot finds the room closed and quits, though another open room of that size waits.
TEST_F(BotSeatsTest, ABotAskedIntoARoomThatFilledMeanwhileJoinsNoOther) {
    Participant& host = HostIn(Mode::PVP);
    std::string room = RoomName(host);
    // Provides an open room with a free seat that the bot could wrongly fall back to. It is there
    // before the bot is asked for, and its count must stay at its creator alone.
    Participant& elsewhere = Boot("elsewhere");
    {
        Engine::Runtime::Scope scope(elsewhere.Rt());
        Engine::RoomOptions options;
        options.MaxPlayers = 2;
        elsewhere.Client().CreateRoom("elsewhere", options);
    }
    ASSERT_TRUE(FramesUntil([&] { return elsewhere.Client().InRoom(); }));
    Participant& stranger = Boot("stranger");
    {
        Engine::Runtime::Scope scope(host.Rt());
        ASSERT_EQ(Bots(host).Ask(1), 1);
    }
    Choose(stranger, Mode::PVP);  // at the server before the bot has even connected
    // A bot that fails to join gives up its seat, so the count returning to 0 marks the end of its
    // attempt.
    ASSERT_TRUE(FramesUntil([&] { return Bots(host).Count() == 0; }));
    EXPECT_EQ(RoomName(stranger), room);
    EXPECT_EQ(server->FindRoom("elsewhere")->players, 1) << "the bot went into no other room";
    EXPECT_TRUE(host.Logged("bot 1 did not get into room '" + room + "'"));
    EXPECT_TRUE(host.Logged("; it quits"));
    ASSERT_TRUE(FramesUntil([&] { return host.Scene() == "Pvp" && stranger.Scene() == "Pvp"; }));
}

// Leaving the room, in the menu's waiting room or in a match, takes the bots out of it too.
TEST_F(BotSeatsTest, BotsLeaveTheRoomWithTheParticipantThatAskedForThem) {
    struct Case {
        Mode mode;
        int bots;
        // Two bots and the host make three of five, so the battle royale room is still waiting in
        // the menu. One bot fills the PVP room, so that match has started before the host leaves.
        const char* sceneBeforeLeaving;
    } cases[] = {{Mode::BATTLEROYALE, 2, "Menu"}, {Mode::PVP, 1, "Pvp"}};
    for (const Case& c : cases) {
        Participant& host = HostIn(c.mode);
        std::string room = RoomName(host);
        {
            Engine::Runtime::Scope scope(host.Rt());
            ASSERT_EQ(Bots(host).Ask(c.bots), c.bots);
        }
        ASSERT_TRUE(FramesUntil([&] { return Players(host) == c.bots + 1 && host.Scene() == c.sceneBeforeLeaving; }));
        host.Client().LeaveRoom();
        ASSERT_TRUE(FramesUntil([&] { return Bots(host).Count() == 0; })) << room;
        EXPECT_FALSE(server->FindRoom(room).has_value()) << room << ": nobody is left in it";
        // Numbering starts at 1 for each host, and every round boots a new one, so the second
        // round looks for bot 1 again.
        for (int bot = 1; bot <= c.bots; ++bot)
            EXPECT_TRUE(host.Logged(fmt::format("bot {} left room '{}'", bot, room)));
        // This wording belongs to a bot that never got into its room, and must not appear for bots
        // that left one.
        EXPECT_FALSE(host.Logged("it quits"));
        ASSERT_TRUE(FramesUntil([&] { return host.Scene() == "Menu" && !host.Client().InRoom(); }));
        DropAll();
    }
}

// The game quitting (or just going away) shuts its bots down: their connections end with it.
TEST_F(BotSeatsTest, BotsShutDownWithTheGame) {
    // In the first round the game quits and is then dropped; in the second it is dropped without
    // quitting, so the teardown alone has to end the bots' connections.
    for (bool quitFirst : {true, false}) {
        Participant& host = HostIn(Mode::BATTLEROYALE);
        std::string room = RoomName(host);
        {
            Engine::Runtime::Scope scope(host.Rt());
            ASSERT_EQ(Bots(host).Ask(3), 3);
        }
        // Host and three bots make four, one short of the five that start the match, so the
        // shutdown happens in a room that is still waiting.
        ASSERT_TRUE(FramesUntil([&] { return Players(host) == 4; }));
        ASSERT_EQ(server->PeerCount(), 4u);
        if (quitFirst) {
            host.Rt().Quit();
            // Checked with no frame in between, so the seats must be gone by the time Quit
            // returns.
            EXPECT_EQ(Bots(host).Count(), 0u) << "shut down as the game quits";
        }
        DropAll();
        // The server needs further frames to notice closed connections, so the count is waited
        // for. With no peers left, the room has to be gone as well.
        ASSERT_TRUE(FramesUntil([&] { return server->PeerCount() == 0; })) << server->PeerCount() << " peers";
        EXPECT_FALSE(server->FindRoom(room).has_value());
    }
}

}  // namespace
}  // namespace LobbyTest
