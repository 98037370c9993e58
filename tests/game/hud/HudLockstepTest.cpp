// The HUD of two participants of one PvP room, each with its own figure created over the
// network: who sees which finish screen, and where the back button takes them.

#include "tests/game/lobby/LobbyLockstep.h"

#include "game/core/GameEvents.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Text.h"
#include "tests/game/hud/HudKit.h"

namespace {

using Game::Scripts::Player;
using LobbyTest::Participant;
using Mode = NetworkManager::GameMode;

// What a participant hears of others leaving: "actor:inactive" or "actor:gone".
struct LeaveRecorder : Engine::RoomCallbacks {
    std::vector<std::string> left;
    void OnPlayerLeftRoom(const Engine::NetPlayer& p) override {
        left.push_back(std::to_string(p.ActorNumber) + (p.IsInactive ? ":inactive" : ":gone"));
    }
};

class HudLockstep : public LobbyTest::LobbyLockstep {
protected:
    HudLockstep() {
        HudKit::AddHudTypes(*registry);
        files["scenes/Pvp"] = R"({"objects": [{"template": "templates/Hud/HudCanvas"}]})";
        files["templates/TestFigure"] = R"({"object": {"name": "Figure",
            "components": [{"type": "NetworkView"}, {"type": "Player"}]}})";
    }
    ~HudLockstep() override {
        if (a) a->Client().RemoveCallbackTarget(heardByA);
    }

    // Two participants in a PvP match, each with its figure; a is the host. b's player goes by
    // `bNickname` when one is given.
    void Match(const std::string& bNickname = "") {
        a = &Boot("a");
        b = &Boot("b");
        if (!bNickname.empty()) {
            // A name is said when connecting: b connects again under it.
            b->Client().Disconnect();
            ASSERT_TRUE(FramesUntil([&] { return b->Client().GetState() == Engine::RoomClient::State::Disconnected; }));
            b->Client().NickName = bNickname;
            b->Client().ConnectUsingSettings();
            ASSERT_TRUE(FramesUntil(
                [&] { return b->Client().GetState() == Engine::RoomClient::State::ConnectedToMaster; }));
        }
        Choose(*a, Mode::PVP);
        Frames(6);
        Choose(*b, Mode::PVP);
        for (int frame = 0; frame < 120 && (a->Scene() != "Pvp" || b->Scene() != "Pvp"); ++frame) Frames();
        ASSERT_EQ(a->Scene(), "Pvp");
        ASSERT_EQ(b->Scene(), "Pvp");
        for (Participant* p : {a, b}) {
            Engine::Runtime::Scope scope(p->Rt());
            ASSERT_NE(p->Client().Instantiate("TestFigure", {}, Engine::Quat::Identity()), nullptr);
        }
        for (int frame = 0; frame < 120 && (!FigureOf(*a, *b) || !FigureOf(*b, *a)); ++frame) Frames();
        ASSERT_NE(FigureOf(*a, *b), nullptr);
        ASSERT_NE(FigureOf(*b, *a), nullptr);
    }

    // The copy on participant `on` of the figure that `owner` created.
    static Player* FigureOf(Participant& on, Participant& owner) {
        for (Player* p : on.Rt().FindObjectsOfType<Player>())
            if (p->View() && p->View()->OwnerActorNr() == owner.Client().LocalActor()) return p;
        return nullptr;
    }

    // Every participant's match manager raises the end with the same winner, its own copy.
    void EndMatchWonBy(Participant& winner) {
        for (Participant* p : {a, b}) {
            Engine::Runtime::Scope scope(p->Rt());
            QEventManager::EventManager::Instance().Raise(GameEnded(FigureOf(*p, winner)));
        }
    }

    static HudKit::Hud HudOf(Participant& p) { return HudKit::Hud{p.Rt()}; }

    Participant* a = nullptr;
    Participant* b = nullptr;
    LeaveRecorder heardByA;
};

TEST_F(HudLockstep, TheWinnersParticipantSeesTheWinScreenAndTheOtherTheLoseScreen) {
    Match();
    for (Participant* p : {a, b}) EXPECT_EQ(HudOf(*p).Screens(), "none");
    EndMatchWonBy(*b);
    EXPECT_EQ(HudOf(*a).Screens(), "lose");
    EXPECT_EQ(HudOf(*b).Screens(), "win");
    Frames(140);  // past both stages
    EXPECT_EQ(HudOf(*a).Screens(), "lose+background+content");
    EXPECT_EQ(HudOf(*b).Screens(), "win+background+content");
}

// The lose screen names the winner by the nickname the winner's player chose.
TEST_F(HudLockstep, TheLoseScreenNamesTheWinnerByNickname) {
    ASSERT_NO_FATAL_FAILURE(Match("Mika"));
    EndMatchWonBy(*b);
    Frames(140);
    Engine::Text* line = HudOf(*a).Part("Lose Screen/Content/Subtitle").GetComponent<Engine::Text>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetText(), "Mika wins");
    EXPECT_TRUE(HudOf(*a).Shown("Lose Screen/Content/Subtitle"));
}

TEST_F(HudLockstep, TheBackButtonLeavesTheRoomAsInactiveAndEveryoneReturnsToTheMenu) {
    Match();
    a->Client().AddCallbackTarget(heardByA);
    for (Participant* p : {a, b}) EXPECT_FALSE(HudOf(*p).Shown("Back Button"));
    EndMatchWonBy(*a);
    for (Participant* p : {a, b}) EXPECT_TRUE(HudOf(*p).Shown("Back Button"));

    int leaver = b->Client().LocalActor();
    {
        Engine::Runtime::Scope scope(b->Rt());
        ASSERT_TRUE(HudOf(*b).BackButton().Click());
    }
    for (int frame = 0; frame < 240 && (a->Scene() != "Menu" || b->Scene() != "Menu"); ++frame) Frames();
    EXPECT_EQ(b->Scene(), "Menu");
    EXPECT_EQ(a->Scene(), "Menu") << "the other participant follows through the LeaveRoom event";
    EXPECT_EQ(heardByA.left, std::vector<std::string>{std::to_string(leaver) + ":inactive"});
    EXPECT_FALSE(b->Client().InRoom());
    EXPECT_EQ(b->Network().CurrentGameMode(), Mode::None);
}

}  // namespace
