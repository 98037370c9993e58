// The menu screen against the room service: buttons, waiting panel, counter, start and back.

#include "LobbyLockstep.h"

#include "game/lobby/MainMenu.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/UiRegistry.h"

namespace LobbyTest {
namespace {

// Reads the menu's counter right after the menu has updated it (subscribed after the menu).
struct CounterSpy {
    Engine::Ref<Engine::Text> text;
    std::vector<std::string> seen;
    void OnPlayerJoined() { seen.push_back(text ? text->GetText() : "-"); }
};

class MainMenuTest : public LobbyLockstep {
protected:
    MainMenuTest() {
        Engine::RegisterUiTypes(*registry);
        Engine::RegisterRenderTypes(*registry);
        files.erase("scenes/Menu");  // the real menu scene
    }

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
    void Press(Participant& p, const std::string& buttonPath) {
        Engine::Runtime::Scope scope(p.Rt());
        Engine::GameObject* canvas = p.Rt().FindGameObject("Canvas");
        ASSERT_NE(canvas, nullptr);
        Engine::Transform* button = canvas->GetTransform().Find(buttonPath);
        ASSERT_NE(button, nullptr) << buttonPath;
        EXPECT_TRUE(button->GetGameObject().GetComponent<Engine::Button>()->Click()) << buttonPath;
    }
    static bool Shown(const Engine::GameObject* g) { return g && g->IsActiveInHierarchy(); }

    std::vector<std::unique_ptr<CounterSpy>> spies;
};

TEST_F(MainMenuTest, ModeButtonShowsTheWaitingPanelAndTheCounterFollowsArrivals) {
    Participant& a = Boot("a");
    ASSERT_EQ(a.Scene(), "Menu");
    CounterSpy& spyA = Spy(a);
    EXPECT_FALSE(Shown(Menu(a).waitingPanel.Get()));
    EXPECT_FALSE(Shown(&Menu(a).backButton->GetGameObject()));
    Press(a, "PvP Button");
    EXPECT_TRUE(Shown(Menu(a).waitingPanel.Get()));
    Frames(6);
    EXPECT_EQ(spyA.seen, std::vector<std::string>{"1 / 2"});
    EXPECT_TRUE(Shown(&Menu(a)._playerCountText->GetGameObject()));
    EXPECT_TRUE(Shown(&Menu(a).backButton->GetGameObject())) << "in a room: the back button appears";
    EXPECT_FALSE(Shown(Menu(a)._startMultiplayerButton.Get()));

    Participant& b = Boot("b");
    CounterSpy& spyB = Spy(b);
    Press(b, "PvP Button");
    Frames(8);
    EXPECT_EQ(spyA.seen, (std::vector<std::string>{"1 / 2", "2 / 2"}));
    EXPECT_EQ(spyB.seen, std::vector<std::string>{"2 / 2"});
    EXPECT_EQ(a.Scene(), "Pvp");
    EXPECT_EQ(b.Scene(), "Pvp");
}

TEST_F(MainMenuTest, OnlyTheHostGetsTheStartButtonAndItStartsTheMatch) {
    Participant& a = Boot("a");
    Press(a, "Battle Royale Button");
    Frames(6);
    Participant& b = Boot("b");
    Press(b, "Battle Royale Button");
    Frames(6);
    Participant& c = Boot("c");
    Press(c, "Battle Royale Button");
    Frames(6);
    EXPECT_TRUE(Shown(Menu(a)._startMultiplayerButton.Get()));
    EXPECT_FALSE(Shown(Menu(b)._startMultiplayerButton.Get()));
    EXPECT_FALSE(Shown(Menu(c)._startMultiplayerButton.Get()));
    EXPECT_EQ(Menu(c)._playerCountText->GetText(), "3 / 5");
    Press(a, "WaitingPanel/Start Button");
    Frames(8);
    for (Participant* p : {&a, &b, &c}) EXPECT_EQ(p->Scene(), "BattleRoyale");
}

TEST_F(MainMenuTest, BackButtonLeavesTheRoomAndReloadsTheMenu) {
    Participant& a = Boot("a");
    Press(a, "Fighting Button");
    Frames(6);
    ASSERT_TRUE(a.Client().InRoom());
    Press(a, "Back Button");
    Frames(10);
    EXPECT_FALSE(a.Client().InRoom());
    EXPECT_EQ(a.Scene(), "Menu");
    EXPECT_FALSE(Shown(Menu(a).waitingPanel.Get())) << "a fresh menu";
    EXPECT_FALSE(Shown(&Menu(a).backButton->GetGameObject()));
    EXPECT_EQ(a.Network().CurrentGameMode(), NetworkManager::GameMode::None);
}

}  // namespace
}  // namespace LobbyTest
