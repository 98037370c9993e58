// Playing with friends on the menu: the nickname typed in its field, private rooms made by a
// mode's button and joined by their code, and what a refused code or nickname says.

#include "LobbyLockstep.h"

#include <fmt/format.h>

#include "game/lobby/JoinCode.h"
#include "game/lobby/MainMenu.h"
#include "game/lobby/Nickname.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiRegistry.h"

namespace LobbyTest {
namespace {

class FriendsTest : public LobbyLockstep {
protected:
    FriendsTest() { UseTheRealMenu(); }

    static bool Shown(const Engine::GameObject* g) { return g && g->IsActiveInHierarchy(); }
    std::string TextOf(Participant& p, const std::string& path) {
        Engine::GameObject* element = Element(p, path);
        return element ? element->GetComponent<Engine::Text>()->GetText() : "";
    }
    Engine::TextField& Field(Participant& p, const std::string& path) {
        return *Element(p, path)->GetComponent<Engine::TextField>();
    }
    MainMenu& Menu(Participant& p) {
        Engine::Runtime::Scope scope(p.Rt());
        return *p.Rt().FindObjectOfType<MainMenu>();
    }
    // As a player does it: a click on the field, the keys, Return.
    void Type(Participant& p, const std::string& path, const std::string& text) {
        Focus(p, path);
        Keys(p, text);
        Frames(1);
    }
    void Focus(Participant& p, const std::string& path) {
        Engine::RectTransform* rect = Element(p, path)->GetComponent<Engine::RectTransform>();
        Engine::Vec2 centre;
        {
            Engine::Runtime::Scope scope(p.Rt());
            auto corners = rect->GetWorldCorners();
            centre = {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
        }
        Engine::Input& input = p.Rt().Static<Engine::Input>();
        input.InjectPress(centre);
        input.InjectRelease(centre);
        Frames(1);
        // Whatever the field held goes first.
        for (size_t i = Field(p, path).GetText().size(); i > 0; --i) {
            input.InjectKeyDown(Engine::Key::Backspace);
            Frames(1);
        }
    }
    // The text and Return, for the next frame.
    void Keys(Participant& p, const std::string& text) {
        Engine::Input& input = p.Rt().Static<Engine::Input>();
        input.InjectText(text);
        input.InjectKeyDown(Engine::Key::Return);
    }
    std::string RoomName(Participant& p) {
        const Engine::NetRoomInfo* room = p.Client().CurrentRoom();
        return room ? room->Name : "";
    }
};

// The host's private royale shows its code; a guest whose own mode was another types it in
// lower case without the dash and lands in that room with the room's mode; someone pressing
// Battle Royale is not put in it.
TEST_F(FriendsTest, APrivateRoomsCodeJoinsItWhateverTheJoinersModeAndJoinRandomNeverFindsIt) {
    Participant& host = Boot("host");
    Press(host, "Friends/Private Royale");
    Frames(6);
    ASSERT_TRUE(host.Client().InRoom());
    const Engine::NetRoomInfo& room = *host.Client().CurrentRoom();
    EXPECT_FALSE(room.IsVisible);
    EXPECT_EQ(room.MaxPlayers, 5);
    std::string code = host.Network().RoomCode();
    ASSERT_EQ(code.size(), 9u) << code;
    EXPECT_EQ(JoinCode::Normalise(code), room.Name);
    EXPECT_EQ(TextOf(host, "WaitingPanel/Waiting"), fmt::format("Battle Royale \u2014 code {}", code));

    Participant& stranger = Boot("stranger");
    Press(stranger, "Battle Royale Button");
    Frames(6);
    ASSERT_TRUE(stranger.Client().InRoom());
    EXPECT_NE(RoomName(stranger), room.Name) << "a random seeker found the private room";

    Participant& guest = Boot("guest");
    guest.Network().currentGameMode = NetworkManager::GameMode::PVP;
    std::string typed = code;
    typed.erase(4, 1);
    for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
    Type(guest, "Join/Code Field", typed);
    Frames(6);
    ASSERT_TRUE(guest.Client().InRoom());
    EXPECT_EQ(RoomName(guest), room.Name);
    EXPECT_EQ(guest.Network().CurrentGameMode(), NetworkManager::GameMode::BATTLEROYALE);
    EXPECT_EQ(TextOf(guest, "WaitingPanel/Waiting"), fmt::format("Battle Royale \u2014 code {}", code));
    EXPECT_EQ(host.Client().CurrentRoom()->PlayerCount, 2);
    EXPECT_TRUE(Shown(Element(host, "WaitingPanel/Start Button"))) << "the host starts from two players";
    EXPECT_FALSE(Shown(Element(guest, "WaitingPanel/Start Button")));

    Press(host, "WaitingPanel/Start Button");
    Frames(10);
    EXPECT_EQ(host.Scene(), "BattleRoyale");
    EXPECT_EQ(guest.Scene(), "BattleRoyale") << "the joiner plays the room's mode";
}

// The command line's --join goes to the network manager, not through the menu's field: the
// joiner waits on the same panel, titled with the room's code, and its list.
TEST_F(FriendsTest, ARoomJoinedByCodeFromOutsideTheMenuIsWaitedInOnThePanel) {
    Participant& host = Boot("host");
    Press(host, "Friends/Private Royale");
    Frames(6);
    ASSERT_TRUE(host.Client().InRoom());
    std::string code = host.Network().RoomCode();

    Participant& guest = Boot("guest");
    ASSERT_FALSE(Shown(Element(guest, "WaitingPanel"))) << "no room yet";
    {
        Engine::Runtime::Scope scope(guest.Rt());
        ASSERT_TRUE(guest.Network().JoinWithCode(code));
    }
    Frames(6);
    ASSERT_TRUE(guest.Client().InRoom());
    EXPECT_TRUE(Shown(Element(guest, "WaitingPanel")));
    EXPECT_EQ(TextOf(guest, "WaitingPanel/Waiting"), fmt::format("Battle Royale \u2014 code {}", code));
}

// Two friends in a private royale and two bots: the host adds them one by one, leaves the
// last seat free and starts; people and bots alike play the royale.
TEST_F(FriendsTest, TheHostOfAPrivateRoomAddsTwoBotsAndStarts) {
    Participant& host = Boot("host");
    ProvideBots(host);
    Press(host, "Friends/Private Royale");
    Frames(6);
    ASSERT_TRUE(host.Client().InRoom());
    Participant& guest = Boot("guest");
    ProvideBots(guest);
    Type(guest, "Join/Code Field", host.Network().RoomCode());
    Frames(6);
    ASSERT_EQ(RoomName(guest), RoomName(host));
    EXPECT_FALSE(Shown(Element(guest, "WaitingPanel/Add Bot Button"))) << "bots are the host's to add";
    for (int bots = 1; bots <= 2; ++bots) {
        Press(host, "WaitingPanel/Add Bot Button");
        for (int i = 0; i < 300 && host.Client().CurrentRoom()->PlayerCount < 2 + bots; ++i) Frames(1);
        EXPECT_EQ(host.Client().CurrentRoom()->PlayerCount, 2 + bots);
    }
    Frames(2);
    EXPECT_EQ(Bots(host).Count(), 2u);
    EXPECT_EQ(TextOf(host, "WaitingPanel/PlayerCount"), "4 / 5");
    EXPECT_TRUE(Shown(Element(host, "WaitingPanel/Add Bot Button"))) << "one seat is still free";
    EXPECT_EQ(host.Scene(), "Menu") << "the room waits for its host";

    Press(host, "WaitingPanel/Start Button");
    for (int i = 0; i < 300 && !(host.Scene() == "BattleRoyale" && guest.Scene() == "BattleRoyale"); ++i) Frames(1);
    EXPECT_EQ(host.Scene(), "BattleRoyale");
    EXPECT_EQ(guest.Scene(), "BattleRoyale");
    for (auto& seat : Bots(host).Seats()) EXPECT_EQ(seat->GetRuntime().ActiveScene().name, "BattleRoyale");
    EXPECT_EQ(host.Client().CurrentRoom()->PlayerCount, 4);
}

// A code that leads nowhere leaves the player on the menu with one line saying why.
TEST_F(FriendsTest, AWrongCodeTextThatIsNoCodeAndAFullRoomEachGetTheirLine) {
    Participant& host = Boot("host");
    Press(host, "Friends/Private PvP");
    Frames(6);
    std::string code = host.Network().RoomCode();
    ASSERT_FALSE(code.empty());
    Participant& guest = Boot("guest");
    Type(guest, "Join/Code Field", code);
    Frames(6);
    ASSERT_TRUE(guest.Client().InRoom());
    ASSERT_EQ(host.Scene(), "Pvp") << "the full room of two starts";

    std::string unknown = code == "2222-2222" ? "3333-3333" : "2222-2222";
    struct Case {
        const char* name;
        std::string typed;
        std::string line;
    } cases[] = {
        {"no room of that code", unknown, fmt::format("No room with code {}", unknown)},
        {"a started room", code, "That room's game has already started"},
        {"too short", "K7PQ-2MX", JoinCode::NOT_A_CODE},
        {"a look-alike letter", "K7PQ-2MX0", JoinCode::NOT_A_CODE},
    };
    Participant& late = Boot("late");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type(late, "Join/Code Field", c.typed);
        Frames(6);
        EXPECT_FALSE(late.Client().InRoom());
        EXPECT_EQ(late.Scene(), "Menu");
        EXPECT_TRUE(Shown(Element(late, "Message")));
        EXPECT_EQ(TextOf(late, "Message"), c.line);
        EXPECT_FALSE(Shown(Element(late, "WaitingPanel")));
        EXPECT_TRUE(Element(late, "PvP Button")->GetComponent<Engine::Button>()->IsInteractable());
    }
}

// Two friends with the code of a room that has one free seat, in the same moment: one gets the
// seat, the other is told the room is full.
TEST_F(FriendsTest, TheSecondOfTwoForTheLastSeatIsToldTheRoomIsFull) {
    Participant& host = Boot("host");
    Press(host, "Friends/Private Fighting");
    Frames(6);
    std::string code = host.Network().RoomCode();
    ASSERT_FALSE(code.empty());
    Participant& first = Boot("first");
    Participant& second = Boot("second");
    Focus(first, "Join/Code Field");
    Focus(second, "Join/Code Field");
    Keys(first, code);
    Keys(second, code);
    Frames(8);
    ASSERT_NE(first.Client().InRoom(), second.Client().InRoom()) << "exactly one of the two gets the seat";
    Participant& out = first.Client().InRoom() ? second : first;
    EXPECT_EQ(TextOf(out, "Message"), "That room is full");
    EXPECT_EQ(out.Scene(), "Menu");
}

// The nickname field's name is what everyone in the room sees, in the room's list and in the
// leave line; the name is kept for the next launch.
TEST_F(FriendsTest, ATypedNicknameReachesEveryoneInTheRoomAndIsKept) {
    Participant& host = Boot("host");
    Participant& guest = Boot("guest");
    EXPECT_EQ(Field(guest, "Friends/Nickname Field").GetText(), guest.Client().NickName);
    EXPECT_EQ(guest.Client().NickName.rfind("Player ", 0), 0u) << "a first launch's default: " << guest.Client().NickName;
    Type(guest, "Friends/Nickname Field", "  Mika  ");
    Frames(10);
    EXPECT_EQ(guest.Client().NickName, "Mika");
    EXPECT_EQ(Field(guest, "Friends/Nickname Field").GetText(), "Mika");
    EXPECT_EQ(guest.Client().GetState(), Engine::RoomClient::State::ConnectedToMaster) << "connected again as Mika";
    {
        Engine::Runtime::Scope scope(guest.Rt());
        EXPECT_EQ(Nickname::Load(guest.Rt()), "Mika");
    }
    Press(host, "Friends/Private Royale");
    Frames(6);
    Type(guest, "Join/Code Field", host.Network().RoomCode());
    Frames(6);
    ASSERT_TRUE(guest.Client().InRoom());
    for (Participant* p : {&host, &guest}) {
        std::string list = TextOf(*p, "WaitingPanel/Players");
        EXPECT_NE(list.find(p == &guest ? "Mika (you)" : "Mika"), std::string::npos) << list;
        EXPECT_NE(list.find(host.Client().NickName), std::string::npos) << list;
        EXPECT_TRUE(Shown(Element(*p, "WaitingPanel/Players")));
    }
    // With three in the room the line names the leaver (two would read "Your opponent left").
    Participant& third = Boot("third");
    Type(third, "Join/Code Field", host.Network().RoomCode());
    Frames(6);
    ASSERT_TRUE(third.Client().InRoom());
    guest.Client().LeaveRoom(true);
    Frames(20);
    EXPECT_EQ(TextOf(host, "Message"), "Mika left the match");
    EXPECT_EQ(TextOf(third, "Message"), "Mika left the match");
}

// What the field refuses leaves the name as it was, with the reason on the message line.
TEST_F(FriendsTest, BadNicknamesAreRefusedOrCutWithTheirReason) {
    Participant& p = Boot("p");
    std::string before = p.Client().NickName;
    std::string longName(70, 'a');
    struct Case {
        const char* name;
        std::string typed;
        std::string kept;  // the nickname after
        std::string line;
    } cases[] = {
        {"empty", "", before, "A nickname needs at least one letter"},
        {"only blanks", "    ", before, "A nickname needs at least one letter"},
        {"control character", "Mi\x01ka", before, "A nickname cannot hold control characters"},
        {"not UTF-8", "Mi\xFFka", before, "That nickname is not readable text"},
        {"over 64 bytes", longName, std::string(64, 'a'), "Nickname cut to 64 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::TextField& field = Field(p, "Friends/Nickname Field");
        {
            Engine::Runtime::Scope scope(p.Rt());
            field.SetTextWithoutNotify(c.typed);  // what typing cannot produce, a paste could
            Menu(p).SetNickname();
        }
        Frames(10);
        EXPECT_EQ(p.Client().NickName, c.kept);
        EXPECT_EQ(field.GetText(), c.kept);
        EXPECT_EQ(TextOf(p, "Message"), c.line);
        EXPECT_TRUE(Shown(Element(p, "Message")));
    }
}

}  // namespace
}  // namespace LobbyTest
