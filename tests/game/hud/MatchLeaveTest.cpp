// Leaving a match from the HUD, and a royale watched by a figure that is out: the shipped match
// scenes, played by participants who booted into the network manager and met in one room.

#include "tests/game/lobby/LobbyLockstep.h"

#include <fmt/format.h>

#include "game/GameTypes.h"
#include "game/hud/UIManager.h"
#include "game/lobby/MainMenu.h"
#include "game/lobby/MenuRoute.h"
#include "game/match/PvpManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerIdentity.h"
#include "platform/camera/CameraTargetGroup.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "tests/game/lobby/OfflineRoom.h"
#include "tests/support/Harness.h"

namespace {

using Game::Scripts::Player;
using LobbyTest::Participant;
using Mode = NetworkManager::GameMode;

constexpr const char* LEAVE_BUTTON = "Match Controls/Leave Button";
constexpr const char* OUT_MESSAGE = "Match Controls/Out Message/Label";

// How a player leaves: the HUD's button, or the Escape key.
enum class LeaveBy { Button, Escape };

void PressLeave(Engine::Runtime& rt, LeaveBy by) {
    Engine::Runtime::Scope scope(rt);
    if (by == LeaveBy::Escape) return rt.Static<Engine::Input>().InjectKeyDown(Engine::Key::Escape);
    Engine::GameObject* canvas = rt.FindGameObject("HUD Canvas");
    ASSERT_NE(canvas, nullptr) << rt.ActiveScene().name;
    Engine::Transform* button = canvas->GetTransform().Find(LEAVE_BUTTON);
    ASSERT_NE(button, nullptr) << rt.ActiveScene().name;
    ASSERT_TRUE(button->GetGameObject().IsActiveInHierarchy()) << rt.ActiveScene().name << ": Leave is there from the start";
    EXPECT_TRUE(button->GetGameObject().GetComponent<Engine::Button>()->Click());
}

class MatchLeave : public LobbyTest::LobbyLockstep {
protected:
    MatchLeave() {
        registry = Game::BuildGameRegistry();
        for (const char* scene : {"Menu", "Pvp", "BattleRoyale", "Practice", "Fighting"})
            files.erase(std::string("scenes/") + scene);  // the shipped scenes
    }

    // `count` participants in one room of the mode, in its match scene with every figure
    // spawned everywhere; the first is the host, who starts a room that is not full.
    std::vector<Participant*> Play(Mode mode, int count) {
        std::vector<Participant*> room;
        for (int i = 0; i < count; ++i) {
            Participant& p = Boot(fmt::format("{}{}", char('a' + i), round));
            Choose(p, mode);
            Frames(8);
            room.push_back(&p);
        }
        ++round;
        if (!room.front()->Client().IsMasterClient()) ADD_FAILURE() << "the first is not the host";
        if (room.front()->Scene() == "Menu") {
            Engine::Runtime::Scope scope(room.front()->Rt());
            room.front()->Network().StartGameWithCurrentMode();
        }
        bool ready = FramesUntil([&] {
            for (Participant* p : room) {
                Engine::Runtime::Scope scope(p->Rt());
                PvpManager* pvp = PvpManager::Instance();
                if (!pvp || !UIManager::Instance() || pvp->PlayerList().size() != size_t(count)) return false;
            }
            return true;
        });
        EXPECT_TRUE(ready) << "every figure spawned everywhere";
        return room;
    }
    // A match takes longer to get going than the lockstep's default wait.
    bool FramesUntil(const std::function<bool()>& done, int limit = 1200) {
        return LobbyLockstep::FramesUntil(done, limit);
    }
    void Reset() {
        for (auto& p : participants) {
            Engine::Runtime::Scope scope(*p->runtime);
            p->runtime.reset();
        }
        participants.clear();
    }

    static Engine::GameObject* MenuPart(Participant& p, const std::string& path) {
        Engine::Runtime::Scope scope(p.Rt());
        Engine::GameObject* canvas = p.Rt().FindGameObject("Canvas");
        Engine::Transform* part = canvas ? canvas->GetTransform().Find(path) : nullptr;
        return part ? &part->GetGameObject() : nullptr;
    }
    static std::string MenuMessage(Participant& p) {
        Engine::GameObject* message = MenuPart(p, "Message");
        if (!message || !message->IsActiveInHierarchy()) return "";
        return message->GetComponent<Engine::Text>()->GetText();
    }
    static bool BackButtonShown(Participant& p) {
        Engine::GameObject* back = MenuPart(p, "Back Button");
        return back && back->IsActiveInHierarchy();
    }
    static Engine::GameObject& HudPart(Participant& p, const std::string& path) {
        Engine::Runtime::Scope scope(p.Rt());
        Engine::GameObject* canvas = p.Rt().FindGameObject("HUD Canvas");
        Engine::Transform* part = canvas ? canvas->GetTransform().Find(path) : nullptr;
        EXPECT_NE(part, nullptr) << path;
        return part->GetGameObject();
    }
    static std::string OutMessage(Participant& p) {
        Engine::GameObject& message = HudPart(p, OUT_MESSAGE);
        return message.IsActiveInHierarchy() ? message.GetComponent<Engine::Text>()->GetText() : "";
    }

    // The copy on `on` of the figure that `owner` plays.
    static Player* FigureOf(Participant& on, Participant& owner) {
        for (Player* p : on.Rt().FindObjectsOfType<Player>())
            if (p->View() && p->View()->OwnerActorNr() == owner.Client().LocalActor()) return p;
        return nullptr;
    }
    // The owner's figure loses its last limb, as seen on every participant.
    void KnockOut(const std::vector<Participant*>& room, Participant& owner) {
        for (Participant* p : room) {
            Engine::Runtime::Scope scope(p->Rt());
            Player* figure = FigureOf(*p, owner);
            ASSERT_NE(figure, nullptr);
            figure->OnAllLimbsDetached();
        }
        Frames(2);
    }
    // The figures whose camera targets the participant's camera frames, by owner.
    static std::set<int> Framed(Participant& p) {
        Engine::Runtime::Scope scope(p.Rt());
        std::set<int> owners;
        auto* group = p.Rt().FindObjectOfType<Engine::CameraTargetGroup>();
        if (!group) return owners;
        for (Player* figure : p.Rt().FindObjectsOfType<Player>())
            if (group->FindMember(figure->CameraTarget()) >= 0) owners.insert(figure->View()->OwnerActorNr());
        return owners;
    }

    int round = 0;
};

TEST_F(MatchLeave, LeaveInEveryMatchSceneTakesEveryoneToAFreshMenuThatSaysWhoLeft) {
    struct Case {
        Mode mode;
        const char* scene;
        int participants;
        int leaver;           // index in the room
        const char* message;  // what the others' menu says; null: "<the leaver's nickname> left the match"
    } cases[] = {
        {Mode::PVP, "Pvp", 2, 1, "Your opponent left the match"},
        {Mode::FIGHTING, "Fighting", 2, 0, "Your opponent left the match"},
        {Mode::BATTLEROYALE, "BattleRoyale", 3, 0, nullptr},
        {Mode::PRACTICE, "Practice", 1, 0, ""},
    };
    for (const Case& c : cases) {
        for (LeaveBy by : {LeaveBy::Button, LeaveBy::Escape}) {
            std::string name = fmt::format("{} by {}", c.scene, by == LeaveBy::Button ? "button" : "Escape");
            std::vector<Participant*> room = Play(c.mode, c.participants);
            for (Participant* p : room) ASSERT_EQ(p->Scene(), c.scene) << name;
            Participant& leaver = *room[size_t(c.leaver)];
            PressLeave(leaver.Rt(), by);
            bool back = FramesUntil([&] {
                for (Participant* p : room)
                    if (p->Scene() != "Menu" || p->Client().GetState() != Engine::RoomClient::State::ConnectedToMaster)
                        return false;
                return true;
            });
            ASSERT_TRUE(back) << name << ": everyone at the menu, out of the room";
            Frames(2);
            EXPECT_EQ(leaver.Network().CurrentGameMode(), Mode::None) << name;
            EXPECT_EQ(MenuMessage(leaver), "") << name << ": the leaver knows why";
            for (Participant* p : room) {
                EXPECT_FALSE(BackButtonShown(*p)) << name;
                if (p != &leaver) {
                    std::string expected = c.message ? c.message : leaver.Client().NickName + " left the match";
                    EXPECT_EQ(MenuMessage(*p), expected) << name;
                }
            }
            Reset();
        }
    }
}

// The finish screen's "Back to menu" pressed first by one: the other's menu is as fresh.
TEST_F(MatchLeave, BackToMenuAfterTheEndSendsTheOtherToAFreshMenuToo) {
    std::vector<Participant*> room = Play(Mode::FIGHTING, 2);
    Participant& a = *room[0];
    Participant& b = *room[1];
    KnockOut(room, b);
    ASSERT_TRUE(FramesUntil([&] { return HudPart(b, "Back Button").IsActiveInHierarchy(); }, 600))
        << "the host ends the match and every finish screen offers Back to menu";
    EXPECT_FALSE(HudPart(b, LEAVE_BUTTON).IsActiveInHierarchy()) << "Leave gives way to the finish screen's button";
    {
        Engine::Runtime::Scope scope(b.Rt());
        EXPECT_TRUE(HudPart(b, "Back Button").GetComponent<Engine::Button>()->Click());
    }
    ASSERT_TRUE(FramesUntil([&] {
        return a.Scene() == "Menu" && b.Scene() == "Menu" && !a.Client().InRoom() && !b.Client().InRoom();
    }));
    Frames(2);
    EXPECT_FALSE(BackButtonShown(a));
    EXPECT_EQ(MenuMessage(a), "Your opponent left the match");
    EXPECT_EQ(MenuMessage(b), "");
}

// Out of a royale of four: told how many still stand, the camera on them, free to leave.
TEST_F(MatchLeave, AnOutPlayerWatchesTheFiguresStillStandingAndMayLeave) {
    std::vector<Participant*> room = Play(Mode::BATTLEROYALE, 4);
    Participant& a = *room[0];
    Participant& b = *room[1];
    int actorB = b.Client().LocalActor(), actorC = room[2]->Client().LocalActor(),
        actorD = room[3]->Client().LocalActor();
    EXPECT_EQ(Framed(b), std::set<int>{actorB}) << "a figure in play: the camera follows it";
    EXPECT_EQ(OutMessage(b), "");

    KnockOut(room, b);
    EXPECT_EQ(OutMessage(b), "You are out \u2014 3 left");
    EXPECT_EQ(Framed(b), (std::set<int>{a.Client().LocalActor(), actorC, actorD}));
    EXPECT_EQ(OutMessage(a), "") << "the others are still in";
    EXPECT_EQ(Framed(a), std::set<int>{a.Client().LocalActor()});

    KnockOut(room, a);
    EXPECT_EQ(OutMessage(b), "You are out \u2014 2 left") << "kept current as more fall";
    EXPECT_EQ(Framed(b), (std::set<int>{actorC, actorD}));
    EXPECT_EQ(OutMessage(a), "You are out \u2014 2 left");
    EXPECT_EQ(b.Scene(), "BattleRoyale") << "the match goes on";

    PressLeave(b.Rt(), LeaveBy::Escape);
    ASSERT_TRUE(FramesUntil([&] {
        for (Participant* p : room)
            if (p->Scene() != "Menu" || p->Client().InRoom()) return false;
        return true;
    }));
    Frames(2);
    Engine::Runtime::Scope scope(a.Rt());
    // Nobody chose a name: the first launch's default ("Player 4821") names the leaver.
    EXPECT_EQ(MenuMessage(a), b.Client().NickName + " left the match");
    EXPECT_EQ(MenuMessage(b), "");
}

// The last fall decides the match: no "out" line over the finish screen.
TEST_F(MatchLeave, TheOutLineGivesWayToTheFinishScreen) {
    std::vector<Participant*> room = Play(Mode::BATTLEROYALE, 3);
    KnockOut(room, *room[2]);
    EXPECT_EQ(OutMessage(*room[2]), "You are out \u2014 2 left");
    KnockOut(room, *room[1]);
    for (Participant* p : room) EXPECT_EQ(OutMessage(*p), "") << p->Rt().ParticipantName();
    ASSERT_TRUE(FramesUntil([&] { return HudPart(*room[2], "Back Button").IsActiveInHierarchy(); }, 600));
    EXPECT_EQ(OutMessage(*room[2]), "");
}

// A scene played by itself (no room server, no network manager) leaves by the program's route.
TEST(MatchLeaveOffline, LeaveInEveryMatchSceneTakesTheRouteToTheMenu) {
    for (const char* scene : {"Pvp", "Fighting", "BattleRoyale", "Practice"}) {
        for (LeaveBy by : {LeaveBy::Button, LeaveBy::Escape}) {
            std::string name = fmt::format("{} by {}", scene, by == LeaveBy::Button ? "button" : "Escape");
            Testing::TestRuntime rt;
            Engine::Runtime::Scope scope(*rt);
            rt.Log().SetConsole(false);
            rt.Log().SetCapture(true);
            ASSERT_TRUE(rt->Static<Engine::Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry()));
            ASSERT_TRUE(Testing::EnterOfflineRoom(rt)) << name;
            int routed = 0;
            rt->Static<MenuRoute>().go = [&routed] { ++routed; };
            ASSERT_TRUE(rt->LoadSceneNow(scene)) << name;
            rt.Step(3);
            PressLeave(*rt, by);
            rt.Step(3);
            EXPECT_EQ(routed, 1) << name;
            EXPECT_FALSE(rt->Static<Engine::RoomClient>().InRoom()) << name << ": the offline room is left too";
            EXPECT_FALSE(rt.LogContains("cannot return to the menu")) << name;
        }
    }
}

}  // namespace
