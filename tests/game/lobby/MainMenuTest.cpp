// The menu screen against the room service: buttons, waiting panel, counter, start and back.

#include "LobbyLockstep.h"

#include <fmt/format.h>

#include "game/feedback/FeedbackTypes.h"
#include "game/lobby/MainMenu.h"
#include "game/player/PlayerTypes.h"
#include "platform/device/Device.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRegistry.h"

namespace LobbyTest {
namespace {

// Reads the menu's counter right after the menu has updated it (subscribed after the menu).
struct CounterSpy {
    Engine::Ref<Engine::Text> text;
    std::vector<std::string> seen;
    // An empty text reference is recorded as "-", so a missing counter shows up in the comparison
    // of seen.
    void OnPlayerJoined() { seen.push_back(text ? text->GetText() : "-"); }
};

class MainMenuTest : public LobbyLockstep {
protected:
    MainMenuTest() { UseTheRealMenu(); }

    MainMenu& Menu(Participant& p) {
        Engine::Runtime::Scope scope(p.Rt());
        MainMenu* menu = p.Rt().FindObjectOfType<MainMenu>();
        EXPECT_NE(menu, nullptr) << "no menu in " << p.Scene();
        return *menu;
    }
    CounterSpy& Spy(Participant& p) {
        auto spy = std::make_unique<CounterSpy>();
        spy->text = Menu(p)._playerCountText;
        p.Network().OnPlayerJoined.Add<&CounterSpy::OnPlayerJoined>(spy.get());
        spies.push_back(std::move(spy));
        return *spies.back();
    }
    // Boots NAME and has it choose the mode of BUTTON: it is in a room (found or created) after.
    Participant& BootAndChoose(const std::string& name, const std::string& button) {
        Participant& p = Boot(name);
        Press(p, button);
        Frames(6);
        return p;
    }
    static bool Shown(const Engine::GameObject* g) { return g && g->IsActiveInHierarchy(); }
    std::string TextOf(Participant& p, const std::string& path) {
        Engine::GameObject* element = Element(p, path);
        return element ? element->GetComponent<Engine::Text>()->GetText() : "";
    }

    // Frames with the server a few frames away, as over a real network: a request is answered
    // some frames after it was sent, not within the frame.
    void FramesOverASlowLink(int count) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(FRAME);
            if (i % 6 == 0) server->Service();
            for (auto& p : participants) p->runtime->Step(FRAME);
        }
    }

    static constexpr const char* MODE_BUTTONS[] = {"PvP Button", "Battle Royale Button", "Practice Button",
                                                   "Fighting Button"};

    std::vector<std::unique_ptr<CounterSpy>> spies;
};

TEST_F(MainMenuTest, ModeButtonShowsTheWaitingPanelAndTheCounterFollowsArrivals) {
    Participant& a = Boot("a");
    ASSERT_EQ(a.Scene(), "Menu");
    CounterSpy& spyA = Spy(a);
    EXPECT_FALSE(Shown(Menu(a).waitingPanel.Get()));
    EXPECT_FALSE(Shown(&Menu(a).backButton->GetGameObject()));
    Press(a, "PvP Button");
    // Checked before any frame has run: the panel opens from the click itself, not from the
    // server's answer.
    EXPECT_TRUE(Shown(Menu(a).waitingPanel.Get()));
    Frames(6);
    // The player's own arrival counts, and a PvP room has two seats, hence "1 / 2".
    EXPECT_EQ(spyA.seen, std::vector<std::string>{"1 / 2"});
    EXPECT_TRUE(Shown(&Menu(a)._playerCountText->GetGameObject()));
    EXPECT_TRUE(Shown(&Menu(a).backButton->GetGameObject())) << "in a room: the back button appears";
    EXPECT_FALSE(Shown(Menu(a)._startMultiplayerButton.Get()));

    Participant& b = Boot("b");
    CounterSpy& spyB = Spy(b);
    Press(b, "PvP Button");
    Frames(8);
    // The host sees both arrivals, the newcomer just its own, by which time the room is already
    // full. The full PvP room then loads the match without a start button.
    EXPECT_EQ(spyA.seen, (std::vector<std::string>{"1 / 2", "2 / 2"}));
    EXPECT_EQ(spyB.seen, std::vector<std::string>{"2 / 2"});
    EXPECT_EQ(a.Scene(), "Pvp");
    EXPECT_EQ(b.Scene(), "Pvp");
}

TEST_F(MainMenuTest, OnlyTheHostGetsTheStartButtonAndItStartsTheMatch) {
    // Three players in a room of five leave it unfilled, so the match waits for the host's button.
    Participant& a = BootAndChoose("a", "Battle Royale Button");
    Participant& b = BootAndChoose("b", "Battle Royale Button");
    Participant& c = BootAndChoose("c", "Battle Royale Button");
    EXPECT_TRUE(Shown(Menu(a)._startMultiplayerButton.Get()));
    EXPECT_FALSE(Shown(Menu(b)._startMultiplayerButton.Get()));
    EXPECT_FALSE(Shown(Menu(c)._startMultiplayerButton.Get()));
    EXPECT_EQ(Menu(c)._playerCountText->GetText(), "3 / 5");
    Press(a, "WaitingPanel/Start Button");
    Frames(8);
    for (Participant* p : {&a, &b, &c}) EXPECT_EQ(p->Scene(), "BattleRoyale");
}

TEST_F(MainMenuTest, BackButtonLeavesTheRoomAndReloadsTheMenu) {
    Participant& a = BootAndChoose("a", "Fighting Button");
    ASSERT_TRUE(a.Client().InRoom());
    Press(a, "Back Button");
    Frames(10);
    EXPECT_FALSE(a.Client().InRoom());
    EXPECT_EQ(a.Scene(), "Menu");
    // Menu(a) is looked up again here because the scene was reloaded and the earlier menu is gone.
    EXPECT_FALSE(Shown(Menu(a).waitingPanel.Get())) << "a fresh menu";
    EXPECT_FALSE(Shown(&Menu(a).backButton->GetGameObject()));
    EXPECT_EQ(a.Network().CurrentGameMode(), NetworkManager::GameMode::None);
}

TEST_F(MainMenuTest, WhileInARoomTheModeButtonsAreDimmedAndThePanelNamesTheMode) {
    // Practice has no row of its own: its room holds one player, so there is no waiting to look
    // at. Its button is still checked through MODE_BUTTONS.
    struct Case {
        const char* button;
        NetworkManager::GameMode mode;
        const char* waiting;
    } cases[] = {
        {"PvP Button", NetworkManager::GameMode::PVP, "PvP — waiting for players"},
        {"Battle Royale Button", NetworkManager::GameMode::BATTLEROYALE, "Battle Royale — waiting for players"},
        {"Fighting Button", NetworkManager::GameMode::FIGHTING, "Fighting — waiting for players"},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Earlier participants stay booted and keep being stepped, but each has left its room by
        // then, so the new one does not meet them.
        Participant& p = Boot("p" + std::to_string(round++));
        for (const char* button : MODE_BUTTONS)
            EXPECT_TRUE(Element(p, button)->GetComponent<Engine::Button>()->IsInteractable()) << button;
        Press(p, c.button);
        Frames(6);
        ASSERT_TRUE(p.Client().InRoom()) << c.button;
        EXPECT_EQ(TextOf(p, "WaitingPanel/Waiting"), c.waiting);
        for (const char* button : MODE_BUTTONS) {
            Engine::GameObject* element = Element(p, button);
            Engine::Button* modeButton = element->GetComponent<Engine::Button>();
            EXPECT_FALSE(modeButton->IsInteractable()) << c.button << ": " << button;
            EXPECT_LT(element->GetComponent<Engine::Image>()->GetStateTint().a, 1.0f) << c.button << ": " << button << " dimmed";
            // The click is made with the runtime current, as Press does, so a handler that wrongly
            // ran would act on this participant and be caught by the mode check below.
            Engine::Runtime::Scope scope(p.Rt());
            EXPECT_FALSE(modeButton->Click()) << c.button << ": " << button;
        }
        // Gives a join wrongly started by one of the clicks time to take effect before the mode is
        // compared.
        Frames(4);
        EXPECT_EQ(p.Network().CurrentGameMode(), c.mode) << "the other buttons changed nothing";
        Press(p, "Back Button");
        Frames(10);
        ASSERT_FALSE(p.Client().InRoom());
        for (const char* button : MODE_BUTTONS)
            EXPECT_TRUE(Element(p, button)->GetComponent<Engine::Button>()->IsInteractable()) << "back: " << button;
    }
}

// Whoever leaves a room sends everyone else back to the menu: theirs is a fresh one (no Back
// button that has no room to leave, mode buttons usable) with a line naming who left; the one
// who left by choice gets the plain menu.
TEST_F(MainMenuTest, AfterSomebodyLeftTheOthersMenuIsFreshAndSaysWhoLeft) {
    struct Case {
        const char* name;
        const char* button;
        int participants;
        bool match;            // the room was full and playing (else still waiting)
        const char* nickName;  // the leaver's, if it chose one
        const char* message;   // what the others' menu says; null: "<the leaver's default name> left the match"
    } cases[] = {
        {"PvP match", "PvP Button", 2, true, nullptr, "Your opponent left the match"},
        {"fighting match", "Fighting Button", 2, true, nullptr, "Your opponent left the match"},
        // Never chose a name: the first launch's default ("Player 4821").
        {"royale waiting room", "Battle Royale Button", 3, false, nullptr, nullptr},
        {"royale waiting room, a nickname", "Battle Royale Button", 3, false, "Zed", "Zed left the match"},
    };
    int round = 0;
    for (const Case& c : cases) {
        std::vector<Participant*> room;
        for (int i = 0; i < c.participants; ++i) {
            Participant& p = Boot(fmt::format("p{}-{}", round, i));
            if (c.nickName && i == c.participants - 1) {
                p.Client().Disconnect();
                Frames(4);
                p.Client().NickName = c.nickName;
                p.Client().ConnectUsingSettings();
                Frames(6);
            }
            Press(p, c.button);
            Frames(8);
            room.push_back(&p);
        }
        ++round;
        Participant& leaver = *room.back();
        room.pop_back();
        ASSERT_TRUE(leaver.Client().InRoom()) << c.name;
        ASSERT_EQ(room.front()->Scene() != "Menu", c.match) << c.name;
        leaver.Client().LeaveRoom(true);  // what the match's Leave does
        FramesOverASlowLink(120);
        EXPECT_EQ(leaver.Scene(), "Menu") << c.name;
        EXPECT_FALSE(Shown(Element(leaver, "Message"))) << c.name << ": the leaver knows why it left";
        for (Participant* p : room) {
            ASSERT_EQ(p->Scene(), "Menu") << c.name;
            ASSERT_FALSE(p->Client().InRoom()) << c.name;
            EXPECT_FALSE(Shown(&Menu(*p).backButton->GetGameObject())) << c.name << ": no room to go back from";
            EXPECT_FALSE(Shown(Menu(*p).waitingPanel.Get())) << c.name;
            for (const char* button : MODE_BUTTONS)
                EXPECT_TRUE(Element(*p, button)->GetComponent<Engine::Button>()->IsInteractable()) << c.name << ": " << button;
            EXPECT_TRUE(Shown(Element(*p, "Message"))) << c.name;
            std::string expected = c.message ? std::string(c.message) : leaver.Client().NickName + " left the match";
            EXPECT_EQ(TextOf(*p, "Message"), expected) << c.name;
            if (!c.message) {
                EXPECT_EQ(expected.rfind("Player ", 0), 0u) << c.name;
            }
        }
        Press(*room.front(), c.button);
        EXPECT_FALSE(Shown(Element(*room.front(), "Message"))) << c.name << ": a chosen mode clears the line";
        Frames(8);
        EXPECT_TRUE(room.front()->Client().InRoom()) << c.name << ": the fresh menu's mode button works";
        for (auto& p : participants) p->runtime.reset();
        participants.clear();
    }
}

// The waiting panel tells each participant its colour, which its figure will wear.
TEST_F(MainMenuTest, TheWaitingPanelNamesYourColour) {
    Participant& a = Boot("a");
    EXPECT_FALSE(Shown(Element(a, "WaitingPanel/You"))) << "no room, no colour yet";
    Press(a, "Battle Royale Button");
    Frames(6);
    Participant& b = BootAndChoose("b", "Battle Royale Button");
    ASSERT_TRUE(b.Client().InRoom());
    EXPECT_TRUE(Shown(Element(a, "WaitingPanel/You")));
    EXPECT_EQ(TextOf(a, "WaitingPanel/You"), "You are blue");
    EXPECT_EQ(TextOf(b, "WaitingPanel/You"), "You are yellow");
}

TEST_F(MainMenuTest, ALostConnectionShowsItsMessageOnTheMenuUntilTheNextMode) {
    Participant& host = BootAndChoose("host", "PvP Button");
    Participant& guest = Boot("guest");
    EXPECT_FALSE(Shown(Element(guest, "Message"))) << "nothing to report yet";
    Press(guest, "PvP Button");
    Frames(8);
    ASSERT_EQ(guest.Scene(), "Pvp");
    serverTransport.Disconnect(1, Engine::DisconnectCause::Timeout);  // the guest's link
    Frames(10);
    ASSERT_EQ(guest.Scene(), "Menu");
    EXPECT_TRUE(Shown(Element(guest, "Message")));
    EXPECT_EQ(TextOf(guest, "Message"), "Connection lost: the room server stopped answering");
    ASSERT_EQ(host.Scene(), "Menu");
    EXPECT_EQ(TextOf(host, "Message"), "Your opponent left the match") << "the host only lost its opponent";

    guest.Client().ConnectUsingSettings();
    Frames(4);
    EXPECT_TRUE(Shown(Element(guest, "Message")));
    Press(guest, "PvP Button");
    EXPECT_FALSE(Shown(Element(guest, "Message")));
}

// "Play with bots" and "Add a bot" belong to the host of a room with free seats, in a game
// that can make bots.
TEST_F(MainMenuTest, PlayWithBotsIsTheHostsWhileSeatsAreFree) {
    struct Case {
        const char* name;
        bool gameMakesBots;
        bool asGuest;
        bool shown;
    } cases[] = {
        {"host alone", true, false, true},
        {"host of a game without bots", false, false, false},
        {"guest", true, true, false},
    };
    for (const Case& c : cases) {
        Participant& host = Boot(std::string("host of ") + c.name);
        if (c.gameMakesBots) ProvideBots(host);
        Press(host, "Battle Royale Button");
        Frames(6);
        Participant* looking = &host;
        if (c.asGuest) {
            looking = &Boot(std::string("guest of ") + c.name);
            ProvideBots(*looking);
            Press(*looking, "Battle Royale Button");
            Frames(8);
        }
        ASSERT_TRUE(looking->Client().InRoom()) << c.name;
        EXPECT_EQ(Shown(Element(*looking, "WaitingPanel/Play With Bots Button")), c.shown) << c.name;
        EXPECT_EQ(Shown(Element(*looking, "WaitingPanel/Add Bot Button")), c.shown) << c.name;
        for (auto& p : participants) p->runtime.reset();
        participants.clear();
    }
}

TEST_F(MainMenuTest, PlayWithBotsFillsTheRoomAndTheFullRoomStartsTheMatch) {
    Participant& host = Boot("host");
    ProvideBots(host);
    Press(host, "Battle Royale Button");
    Frames(6);
    Participant& guest = BootAndChoose("guest", "Battle Royale Button");
    ASSERT_EQ(Menu(host)._playerCountText->GetText(), "2 / 5");
    Press(host, "WaitingPanel/Play With Bots Button");
    // Five seats less the two players leaves three bots. They are counted straight after the
    // press, before any of them has had a frame in which to join.
    EXPECT_EQ(Bots(host).Count(), 3u);
    Frames(1);
    // The room itself still has free seats here; the button goes because bots are already on their
    // way to them.
    EXPECT_FALSE(Shown(Element(host, "WaitingPanel/Play With Bots Button"))) << "every free seat has a bot coming";
    // Waits at most 600 frames, ten seconds on the test's clock, and stops as soon as both players
    // are in the match. If the limit is reached, the checks below report it.
    for (int i = 0; i < 600 && !(host.Scene() == "BattleRoyale" && guest.Scene() == "BattleRoyale"); ++i) Frames(1);
    EXPECT_EQ(host.Scene(), "BattleRoyale");
    EXPECT_EQ(guest.Scene(), "BattleRoyale");
    // The match must load once, however many arrivals came before it.
    EXPECT_EQ(Loads(host, "BattleRoyale"), 1);
    EXPECT_EQ(host.Client().CurrentRoom()->PlayerCount, 5);
    for (auto& seat : Bots(host).Seats()) EXPECT_EQ(seat->GetRuntime().ActiveScene().name, "BattleRoyale");
}

// "Add a bot" brings one bot per press; the last free seat taken, the buttons go and the
// full room starts as any full room does.
TEST_F(MainMenuTest, AddABotBringsOneBotPerPressUntilTheRoomIsFull) {
    Participant& host = Boot("host");
    ProvideBots(host);
    Press(host, "Battle Royale Button");
    Frames(6);
    ASSERT_EQ(Menu(host)._playerCountText->GetText(), "1 / 5");
    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        ASSERT_TRUE(Shown(Element(host, "WaitingPanel/Add Bot Button")));
        Press(host, "WaitingPanel/Add Bot Button");
        EXPECT_EQ(Bots(host).Count(), size_t(press)) << "one bot per press";
        Frames(1);
        EXPECT_EQ(Shown(Element(host, "WaitingPanel/Add Bot Button")), press < 4) << "while a seat has no bot coming";
        EXPECT_EQ(Shown(Element(host, "WaitingPanel/Play With Bots Button")), press < 4);
        if (press == 4) break;
        // In, as the room and the bot itself see it.
        auto arrived = [&] {
            return host.Client().CurrentRoom()->PlayerCount == 1 + press && Bots(host).Seats().back()->Actor() != 0;
        };
        for (int i = 0; i < 300 && !arrived(); ++i) Frames(1);
        Frames(1);
        EXPECT_EQ(host.Scene(), "Menu") << "a room with a free seat waits for its host";
        EXPECT_EQ(Menu(host)._playerCountText->GetText(), fmt::format("{} / 5", 1 + press));
        EXPECT_TRUE(Shown(Element(host, "WaitingPanel/Start Button"))) << "the host may start from two";
    }
    for (int i = 0; i < 600 && host.Scene() != "BattleRoyale"; ++i) Frames(1);
    EXPECT_EQ(host.Scene(), "BattleRoyale");
    EXPECT_EQ(Loads(host, "BattleRoyale"), 1);
    EXPECT_EQ(host.Client().CurrentRoom()->PlayerCount, 5);
}

// The bot settings may fill a waiting host's free seats after their wait; the content's own
// settings leave a waiting room alone.
TEST_F(MainMenuTest, TheBotSettingsFillFreeSeatsAfterTheirWait) {
    // The second row has a wait of 3 s: 2.5 s is 150 frames with no bot, then (3.5 - 2.5) * 60
    // adds 60 frames, which carries the room past the limit. The third row waits 20 s, far beyond
    // its 1 s, to show that the switch decides and not the time.
    struct Case {
        const char* settings;  // null: the content's own
        float quietSeconds;    // waited with no bot asked for
        float filledBySeconds; // 0: never
    } cases[] = {
        {nullptr, 40, 0},
        {R"({"type": "BotSettings", "fields": {"FillEmptySeats": true, "FillAfterSeconds": 3}})", 2.5f, 3.5f},
        {R"({"type": "BotSettings", "fields": {"FillEmptySeats": false, "FillAfterSeconds": 1}})", 20, 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Must be settled before Boot copies files into the runtime. A null row removes the text
        // of an earlier row, so the content directory's settings apply again.
        if (c.settings) files["settings/BotSettings"] = c.settings;
        else files.erase("settings/BotSettings");
        Participant& host = Boot("host " + std::to_string(round++));
        ProvideBots(host);
        Press(host, "PvP Button");
        Frames(int(c.quietSeconds * 60));
        ASSERT_EQ(host.Scene(), "Menu") << "round " << round;
        EXPECT_EQ(Bots(host).Count(), 0u) << "round " << round << ": nobody asked for bots yet";
        if (c.filledBySeconds > 0) {
            Frames(int((c.filledBySeconds - c.quietSeconds) * 60));
            // A PvP room has two seats and the host holds one, so a single bot fills it.
            EXPECT_EQ(Bots(host).Count(), 1u) << "round " << round;
            for (int i = 0; i < 600 && host.Scene() != "Pvp"; ++i) Frames(1);
            EXPECT_EQ(host.Scene(), "Pvp") << "round " << round << ": the room filled by its bot starts";
        }
        for (auto& p : participants) p->runtime.reset();
        participants.clear();
    }
}

TEST_F(MainMenuTest, NoTwoElementsOfTheMenuOverlap) {
    // The busiest menu: the host of a room of two with its start button, counter and bots.
    Participant& a = Boot("a");
    ProvideBots(a);
    Press(a, "Battle Royale Button");
    Frames(6);
    BootAndChoose("b", "Battle Royale Button");
    ASSERT_TRUE(Shown(Element(a, "WaitingPanel/Start Button")));
    ASSERT_TRUE(Shown(Element(a, "WaitingPanel/Play With Bots Button")));
    ASSERT_TRUE(Shown(Element(a, "WaitingPanel/Add Bot Button")));
    const char* elements[] = {"Title", "Subtitle", "Message", "PvP Button", "Battle Royale Button", "Practice Button",
                              "Fighting Button", "WaitingPanel", "WaitingPanel/Waiting", "WaitingPanel/PlayerCount",
                              "WaitingPanel/You", "WaitingPanel/Start Button", "WaitingPanel/Play With Bots Button",
                              "Back Button", "Audio Sliders", "WaitingPanel/Players", "Friends", "Join",
                              "WaitingPanel/Add Bot Button", "WaitingPanel/Play With Bots Button/Bot Skill"};
    struct Box {
        std::string name;
        float left, bottom, right, top;
    };
    // A box holds its own children; every other pair must keep apart.
    auto within = [](const std::string& child, const std::string& parent) { return child.rfind(parent + "/", 0) == 0; };
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{800, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<Box> boxes;
        {
            Engine::Runtime::Scope scope(a.Rt());
            a.Rt().Static<Engine::Device>().SetScreen(width, height, Engine::Device::DEFAULT_SCREEN_DPI);
            Engine::Canvas::ForceUpdateCanvases(a.Rt());
        }
        for (const char* path : elements) {
            Engine::GameObject* element = Element(a, path);
            ASSERT_NE(element, nullptr) << path;
            auto corners = element->GetComponent<Engine::RectTransform>()->GetWorldCorners();
            boxes.push_back({path, corners[0].x, corners[0].y, corners[2].x, corners[2].y});
        }
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const Box &p = boxes[i], &q = boxes[j];
                if (within(p.name, q.name) || within(q.name, p.name)) continue;
                bool overlap = p.left < q.right && q.left < p.right && p.bottom < q.top && q.bottom < p.top;
                EXPECT_FALSE(overlap) << p.name << " overlaps " << q.name;
            }
    }
}

}  // namespace
}  // namespace LobbyTest
