// The game with bots in one process: the program's own bot runtimes (its content, its driver)
// beside a game runtime set up as the program sets it up, all on one in-process room server
// over the in-memory network, stepped in lockstep with one clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <tuple>

#include "apps/knockoff/BotRuntime.h"
#include "apps/knockoff/NetSetup.h"
#include "game/GameTypes.h"
#include "game/lobby/BotSeats.h"
#include "game/lobby/NetworkManager.h"
#include "game/hud/UIManager.h"
#include "game/match/PvpManager.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVisual.h"
#include "platform/assets/Assets.h"
#include "platform/input/Input.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomServer.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Button.h"
#include "tests/platform/net/ClientLockstep.h"

using namespace Engine;
using Game::Scripts::Player;
using Game::Scripts::PlayerVisual;

namespace {

// The lockstep's one participant is the game runtime; its bots step inside its frame.
class GameWithBots : public NetTest::ClientLockstep {
protected:
    std::shared_ptr<ComponentRegistry> Registry() override { return Game::BuildGameRegistry(); }

    // The game runtime as the program makes it, on the test's server: its command line's
    // --mode and --bots, the program's bot runtimes, the first scene.
    bool StartGame(GameOptions options) {
        participants.push_back(std::make_unique<NetTest::Participant>());
        participants.back()->runtime = std::make_unique<Runtime>("game");
        game = participants.back()->runtime.get();
        Runtime& rt = *game;
        Runtime::Scope scope(rt);
        rt.Log().SetConsole(false);
        rt.Log().SetCapture(true);
        ManualClock shared = clock;
        rt.SetRealClock([shared] { return shared.Now(); });
        if (!rt.Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Registry())) return false;
        CreateNullRenderer(rt);
        NetSettings settings;
        settings.kind = NetSettings::Kind::Memory;
        settings.network = network;
        rt.Static<RoomClient>().SetSettings(settings);
        NetworkManager::DeclareRemoteCalls(rt.Static<RoomClient>());
        if (!NetSetup::ConfigureMode(rt, options)) return false;
        rt.Static<BotSeats>().Provide(Game::BotRuntimeMaker(options), NetSetup::FIRST_SCENE);
        if (!rt.LoadSceneNow(NetSetup::FIRST_SCENE)) return false;
        return NetSetup::CheckBots(rt, options);
    }

    BotSeats& Bots() { return game->Static<BotSeats>(); }
    // The analytics lines about matches, for failure messages.
    static std::string MatchLines(Runtime& rt) {
        std::string out;
        for (const LogEntry& entry : rt.Log().Captured())
            if (entry.text.find("MATCH_") != std::string::npos) out += entry.text + "\n";
        return out;
    }
    static PvpManager* Manager(Runtime& rt) {
        Runtime::Scope scope(rt);
        return PvpManager::Instance();
    }
    // The match of that runtime runs with that many figures.
    static bool Playing(Runtime& rt, const std::string& scene, size_t figures) {
        PvpManager* pvp = Manager(rt);
        return rt.ActiveScene().name == scene && pvp && pvp->IsRunning() && pvp->PlayerList().size() == figures;
    }
    bool EveryonePlaying(const std::string& scene, size_t figures) {
        if (!Playing(*game, scene, figures)) return false;
        for (auto& seat : Bots().Seats())
            if (!Playing(seat->GetRuntime(), scene, figures)) return false;
        return true;
    }
    // What the menu's button does.
    bool Click(Runtime& rt, const std::string& path) {
        Runtime::Scope scope(rt);
        GameObject* canvas = rt.FindGameObject("Canvas");
        Transform* button = canvas ? canvas->GetTransform().Find(path) : nullptr;
        return button && button->GetGameObject().IsActiveInHierarchy() && button->GetGameObject().GetComponent<Button>()->Click();
    }

    Runtime* game = nullptr;
};

TEST_F(GameWithBots, ARoyaleWithBotsFillGetsFourBotsAndStartsWithFiveFiguresOfFiveColours) {
    GameOptions options;
    options.mode = "royale";
    options.bots = "fill";
    ASSERT_TRUE(StartGame(options)) << game->Log().Contains("error");
    ASSERT_TRUE(FramesUntil([&] { return Bots().Count() == 4 && EveryonePlaying("BattleRoyale", 5); }, 60 * 30))
        << "bots: " << Bots().Count() << ", game in " << game->ActiveScene().name;

    std::string room = game->Static<RoomClient>().CurrentRoom()->Name;
    std::set<std::tuple<int, int, int>> colours;
    std::set<int> owners;
    for (const Ref<Player>& ref : Manager(*game)->PlayerList()) {
        Player* figure = ref.Get();
        ASSERT_NE(figure, nullptr);
        owners.insert(figure->View()->OwnerActorNr());
        Color c = figure->GetGameObject().GetComponent<PlayerVisual>()->Color();
        colours.insert({int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)});
    }
    EXPECT_EQ(owners, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(colours.size(), 5u) << "a colour of its own for every figure";

    for (auto& seat : Bots().Seats()) {
        Runtime& bot = seat->GetRuntime();
        EXPECT_EQ(seat->Client().CurrentRoom()->Name, room);
        EXPECT_NE(bot.Static<Input>().Driver(), nullptr) << "bot " << seat->Number() << ": a driver plays its pointer";
        int own = 0;
        for (Player* figure : bot.FindObjectsOfType<Player>()) {
            if (!figure->IsMine()) continue;
            ++own;
            EXPECT_EQ(figure->View()->OwnerActorNr(), seat->Actor());
            EXPECT_TRUE(figure->Controller()->IsEnabled()) << "bot " << seat->Number() << " controls its figure";
        }
        EXPECT_EQ(own, 1) << "bot " << seat->Number();
    }
    Player* own = nullptr;
    for (Player* figure : game->FindObjectsOfType<Player>())
        if (figure->IsMine()) own = figure;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->View()->OwnerActorNr(), 1) << "the game's own figure, at the host's seat";

    // The game's analytics count its bots among the match's players.
    EXPECT_TRUE(FramesUntil([&] { return game->Log().Contains("event MATCH_STARTED: mode=BattleRoyale, players=5, bots=4"); },
                            60 * 10))
        << MatchLines(*game);
}

// The PvP waiting panel's "Play with bots": one bot takes the second seat and the match starts.
TEST_F(GameWithBots, PlayWithBotsOnThePvpWaitingPanelFillsOneSeatAndStartsTheMatch) {
    ASSERT_TRUE(StartGame(GameOptions{}));
    ASSERT_TRUE(FramesUntil([&] { return game->ActiveScene().name == "Menu"; }, 600));
    Frames(2);
    ASSERT_TRUE(Click(*game, "PvP Button"));
    ASSERT_TRUE(FramesUntil([&] { return game->Static<RoomClient>().InRoom(); }, 600));
    Frames(1);
    ASSERT_TRUE(Click(*game, "WaitingPanel/Play With Bots Button"));
    EXPECT_EQ(Bots().Count(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return EveryonePlaying("Pvp", 2); }, 60 * 30)) << game->ActiveScene().name;
    EXPECT_EQ(game->Static<RoomClient>().CurrentRoom()->PlayerCount, 2);
}

// The royale against four bots ends; the finish screen's back button takes the game to the
// menu, and its bots out of the room and away: nothing of the match lingers on the server.
TEST_F(GameWithBots, AfterTheMatchTheBackButtonTakesTheBotsOutWithTheGame) {
    GameOptions options;
    options.mode = "royale";
    options.bots = "fill";
    options.seed = 11;
    ASSERT_TRUE(StartGame(options));
    ASSERT_TRUE(FramesUntil([&] { return EveryonePlaying("BattleRoyale", 5); }, 60 * 30));
    std::string room = game->Static<RoomClient>().CurrentRoom()->Name;
    auto backShown = [&] {
        Runtime::Scope scope(*game);
        UIManager* hud = UIManager::Instance();
        Transform* back = hud ? hud->GetTransform().Find("Back Button") : nullptr;
        return back && back->GetGameObject().IsActiveInHierarchy();
    };
    // The local figure is idle, so four bots play the royale out among themselves and it;
    // this seed's takes about 330 s.
    ASSERT_TRUE(FramesUntil(backShown, 60 * 400)) << "the match ended within 400 s of play";
    EXPECT_EQ(Bots().Count(), 4u) << "the bots stay for the finish screen";
    {
        Runtime::Scope scope(*game);
        ASSERT_TRUE(UIManager::Instance()->GetTransform().Find("Back Button")->GetGameObject().GetComponent<Button>()->Click());
    }
    ASSERT_TRUE(FramesUntil([&] { return Bots().Count() == 0 && game->ActiveScene().name == "Menu"; }, 600));
    EXPECT_FALSE(server->FindRoom(room).has_value());
    EXPECT_EQ(server->PeerCount(), 1u) << "the game alone is still connected";
    EXPECT_FALSE(game->Log().Contains("it quits"));
}

// The game quits: its bots go with it, and the server is left with nobody.
TEST_F(GameWithBots, BotsLeaveWithTheGame) {
    GameOptions options;
    options.mode = "royale";
    options.bots = "2";
    ASSERT_TRUE(StartGame(options));
    ASSERT_TRUE(FramesUntil([&] { return game->Static<RoomClient>().InRoom() &&
                                         game->Static<RoomClient>().CurrentRoom()->PlayerCount == 3; },
                            600));
    EXPECT_EQ(game->ActiveScene().name, "Menu") << "three of five: still waiting";
    EXPECT_EQ(server->PeerCount(), 3u);
    game->Quit();
    EXPECT_EQ(Bots().Count(), 0u);
    participants.clear();
    game = nullptr;
    FramesUntil([&] { return server->PeerCount() == 0; }, 600);
    EXPECT_EQ(server->PeerCount(), 0u);
    EXPECT_EQ(server->RoomCount(), 0u);
}

}  // namespace
