// The name tags of the shipped match scenes, played by a full room in one process: every
// participant sees one tag over every figure, from the countdown on, with the figure's player's
// name (the nickname, the colour's name when none was chosen, a bot's "Bot N"), and exactly one
// "YOU" marker, on its own figure. A dead figure's tag stays, dimmed; a figure that goes takes
// its tag along.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameTypes.h"
#include "game/hud/PlayerTagUI.h"
#include "game/hud/PlayerTagsUI.h"
#include "game/lobby/NetworkManager.h"
#include "game/match/PvpManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerColor.h"
#include "game/player/PlayerIdentity.h"
#include "platform/device/Device.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/ui/CanvasGroup.h"
#include "tests/game/match/SceneRoom.h"
#include "tests/support/Found.h"
#include "tests/support/Harness.h"

using namespace Engine;
using Game::Scripts::Player;

namespace {

struct TagScene {
    const char* scene;
    int capacity;
};
void PrintTo(const TagScene& s, std::ostream* out) { *out << s.scene; }

const TagScene SCENES[] = {{"BattleRoyale", 5}, {"Fighting", 2}, {"Pvp", 2}, {"Practice", 1}};

// The nicknames the seats join with, in order, and the name each one's tag must show ("" for
// the colour's name: the room client's default nickname stands for no choice).
struct SeatName {
    const char* nickname;
    const char* shown;
};
const SeatName SEATS[] = {
    {"Alice", "Alice"}, {RoomClient::DEFAULT_NICKNAME, ""}, {"Bot 1", "Bot 1"},
    {"Bot 2", "Bot 2"}, {"Émile", "Émile"}};

class PlayerTags : public GameTest::SceneRoom, public ::testing::WithParamInterface<TagScene> {
protected:
    // A full room in the scene, until every participant has registered every figure; the
    // countdown is still running then.
    void SeatRoom(const TagScene& mode) {
        for (int i = 0; i < mode.capacity; ++i) {
            NetTest::Participant& p = Add(SEATS[i].nickname);
            p.Rt().Static<Device>().SetScreen(1280, 720, 96);
        }
        ASSERT_TRUE(EnterScene(mode.scene, mode.capacity, false)) << "every participant sees the whole room's figures";
    }

    std::string ExpectedName(int seat) {
        const char* shown = SEATS[seat].shown;
        return *shown ? shown : ColorNameOfActor(participants[size_t(seat)]->Client().LocalActor());
    }
    // The seat whose participant owns the figure.
    int SeatOf(const Player& figure) {
        for (size_t i = 0; i < participants.size(); ++i)
            if (participants[i]->Client().LocalActor() == ActorOf(figure)) return int(i);
        return -1;
    }
    static std::vector<PlayerTagUI*> Tags(Runtime& rt) { return rt.FindObjectsOfType<PlayerTagUI>(); }
    static PlayerTagUI* TagOver(Runtime& rt, const Player* figure) {
        for (PlayerTagUI* tag : Tags(rt))
            if (tag->GetPlayer() == figure) return tag;
        return nullptr;
    }
    // The tags in the order they are drawn: depth first through the hierarchy.
    static void DrawOrder(const Transform& at, std::vector<PlayerTagUI*>& out) {
        if (PlayerTagUI* tag = at.GetGameObject().GetComponent<PlayerTagUI>()) out.push_back(tag);
        for (const Transform* child : at.Children()) DrawOrder(*child, out);
    }
    static std::vector<PlayerTagUI*> DrawOrder(Runtime& rt) {
        std::vector<PlayerTagUI*> out;
        DrawOrder(Testing::Found(rt.FindGameObject("HUD Canvas"), "the HUD canvas").GetTransform(), out);
        return out;
    }
    static float AlphaOf(PlayerTagUI& tag) { return tag.canvasGroup ? tag.canvasGroup->GetAlpha() : -1; }
};

TEST_P(PlayerTags, EveryFigureShowsItsPlayersNameAndOnlyTheOwnOneSaysYouFromTheCountdownOn) {
    const TagScene& mode = GetParam();
    ASSERT_NO_FATAL_FAILURE(SeatRoom(mode));
    for (size_t i = 0; i < participants.size(); ++i) {
        Runtime& rt = participants[i]->Rt();
        Runtime::Scope scope(rt);
        SCOPED_TRACE("participant " + std::to_string(i) + " (" + SEATS[i].nickname + ")");
        EXPECT_FALSE(PvpManager::Instance()->IsRunning()) << "still in the countdown";

        auto figures = rt.FindObjectsOfType<Player>();
        ASSERT_EQ(figures.size(), size_t(mode.capacity));
        EXPECT_EQ(Tags(rt).size(), figures.size()) << "one tag per figure, no more";
        int markers = 0;
        for (Player* figure : figures) {
            int seat = SeatOf(*figure);
            ASSERT_GE(seat, 0);
            PlayerTagUI* tag = TagOver(rt, figure);
            ASSERT_NE(tag, nullptr) << "seat " << seat << "'s figure has a tag";
            EXPECT_EQ(tag->ShownName(), ExpectedName(seat)) << "seat " << seat;
            EXPECT_EQ(tag->ShowsYou(), seat == int(i)) << "seat " << seat;
            markers += tag->ShowsYou();
            Engine::Color shownIn = Testing::Found(tag->nameText.Get(), "the name").GetColor();
            Engine::Color own = PlayerColor(*figure);
            EXPECT_TRUE(shownIn.r == own.r && shownIn.g == own.g && shownIn.b == own.b)
                << "the name in the figure's colour";
        }
        EXPECT_EQ(markers, 1) << "exactly one YOU";
        auto drawn = DrawOrder(rt);
        ASSERT_EQ(drawn.size(), figures.size()) << "every tag on the HUD canvas";
        EXPECT_TRUE(drawn.back()->ShowsYou()) << "the own tag is drawn last, over any other";
    }
}

TEST_P(PlayerTags, TagsFollowTheirFiguresOnTheScreenAndFiguresAreNamedApart) {
    const TagScene& mode = GetParam();
    ASSERT_NO_FATAL_FAILURE(SeatRoom(mode));
    Runtime& rt = participants[0]->Rt();
    Runtime::Scope scope(rt);
    Frames(30);  // the match may begin; the figures lie where they spawned or start to move
    Camera* camera = Camera::Main(rt);
    ASSERT_NE(camera, nullptr);
    std::set<std::string> names;
    for (Player* figure : rt.FindObjectsOfType<Player>()) {
        names.insert(figure->GetGameObject().Name());
        EXPECT_EQ(figure->GetGameObject().Name(), ColorNameOfActor(ActorOf(*figure)));
        PlayerTagUI* tag = TagOver(rt, figure);
        ASSERT_NE(tag, nullptr);
        Vec3 figureOnScreen = camera->WorldToScreenPoint(figure->CameraTarget()->GetPosition());
        Vec3 tagOnScreen = Testing::Found(tag->rectTransform.Get(), "the tag").GetTransform().GetPosition();
        EXPECT_NEAR(tagOnScreen.x, figureOnScreen.x, 1) << figure->GetGameObject().Name() << ": straight above";
        EXPECT_GT(tagOnScreen.y, figureOnScreen.y + 20) << figure->GetGameObject().Name() << ": above its body";
        EXPECT_TRUE(tagOnScreen.x >= 0 && tagOnScreen.x <= 1280 && tagOnScreen.y >= 0 && tagOnScreen.y <= 720)
            << figure->GetGameObject().Name() << "'s tag on screen at " << tagOnScreen.x << ", " << tagOnScreen.y;
    }
    EXPECT_EQ(names.size(), size_t(mode.capacity)) << "every figure a name of its own";

    // Thrown across the arena, the figure takes its tag along.
    Player* figure = rt.FindObjectsOfType<Player>().front();
    Transform& target = *figure->CameraTarget();
    Vec3 from = target.GetPosition();
    Rigidbody2D& body = Testing::Found(target.GetGameObject().GetComponent<Rigidbody2D>(), "the target's body");
    body.SetPosition(from.XY() + Vec2{3, 0});
    Frames(2);
    ASSERT_GT(target.GetPosition().x - from.x, 1) << "the body moved";
    Vec3 tagOnScreen = TagOver(rt, figure)->rectTransform->GetTransform().GetPosition();
    EXPECT_NEAR(tagOnScreen.x, camera->WorldToScreenPoint(target.GetPosition()).x, 1);
}

INSTANTIATE_TEST_SUITE_P(Scenes, PlayerTags, ::testing::ValuesIn(SCENES),
                         [](const auto& info) { return std::string(info.param.scene); });

// Two figures are enough for what happens to a tag when its figure dies or goes.
class PlayerTagsOfTwo : public PlayerTags {};

TEST_F(PlayerTagsOfTwo, ADeadFiguresTagStaysDimmedAndAFigureThatGoesTakesItsTagAlong) {
    ASSERT_NO_FATAL_FAILURE(SeatRoom({"Fighting", 2}));
    Runtime& rt = participants[0]->Rt();
    Runtime::Scope scope(rt);
    Player* own = nullptr;
    Player* other = nullptr;
    for (Player* p : rt.FindObjectsOfType<Player>()) (p->IsMine() ? own : other) = p;
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    Frames(1);
    EXPECT_FLOAT_EQ(AlphaOf(*TagOver(rt, other)), 1);

    other->OnAllLimbsDetached();
    Frames(1);
    PlayerTagUI& dead = Testing::Found(TagOver(rt, other), "the dead figure's tag");
    EXPECT_FLOAT_EQ(AlphaOf(dead), dead.deadAlpha);
    EXPECT_LT(dead.deadAlpha, 1);
    EXPECT_EQ(dead.ShownName(), ExpectedName(1)) << "still says who it was";
    EXPECT_FLOAT_EQ(AlphaOf(*TagOver(rt, own)), 1) << "the living figure's tag is untouched";

    rt.Destroy(other->GetGameObject());
    Frames(2);
    auto tags = Tags(rt);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0]->GetPlayer(), own);
}

// A HUD whose tags have no template says so, naming the figure, and plays on without tags.
TEST(PlayerTagsWithoutTemplate, WarnNamingTheFigureAndMakeNoTag) {
    Testing::TestRuntime rt;
    Runtime::Scope scope{*rt};
    rt.Log().SetConsole(false);
    rt.Log().SetCapture(true);
    GameObject& hud = rt->CreateGameObject("Player Tags");
    hud.AddComponent<RectTransform>();
    PlayerTagsUI& tags = hud.AddComponent<PlayerTagsUI>();
    rt->CreateGameObject("Player Pink").AddComponent<Player>();
    rt.Step(2);
    EXPECT_TRUE(rt.LogContains("PlayerTagsUI has no playerTagTemplate: no tag for Player Pink")) << rt.CapturedLog();
    EXPECT_TRUE(tags.playerTags.empty());
    EXPECT_TRUE(rt->FindObjectsOfType<PlayerTagUI>().empty());
}

}  // namespace
