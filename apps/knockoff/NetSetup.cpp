#include "apps/knockoff/NetSetup.h"

#include <fmt/format.h>

#include "apps/knockoff/ServerKeeper.h"
#include <cstdio>

#include "game/lobby/BotSeats.h"
#include "game/lobby/JoinCode.h"
#include "game/lobby/LanGames.h"
#include "game/lobby/Nickname.h"
#include "game/lobby/MenuRoute.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "platform/net/RoomClient.h"
#include "platform/render/RenderSystem.h"
#include "platform/runtime/Runtime.h"

namespace NetSetup {

namespace {

NetworkManager::GameMode ModeByName(const std::string& name) { return NetworkManager::ModeByName(name); }
const char* ModeName(NetworkManager::GameMode mode) { return NetworkManager::ModeName(mode); }

// --mode: once connected and in the menu, choose the mode the way the menu's button does.
// --start-with N: as the room's host, press the menu's start button once N are in the room.
// --bots: ask the bots into the first room the mode leads to, host or not.
// --private: a private room of the mode instead, its code printed; --join: the room of a code.
struct ModeChooser : Engine::RoomCallbacks {
    Engine::Runtime* runtime = nullptr;
    NetworkManager::GameMode mode = NetworkManager::GameMode::None;
    bool privateRoom = false;
    std::string joinCode;
    int startWith = 0;
    int bots = 0;  // FILL_SEATS: as many as there are free seats
    bool connected = false;
    bool chosen = false;
    bool started = false;  // in the current room
    bool botsAsked = false;

    void OnConnectedToMaster() override { connected = true; }
    void OnCreatedRoom() override {
        NetworkManager* network = NetworkManager::Instance();
        std::string code = network ? network->RoomCode() : std::string();
        if (!privateRoom || code.empty()) return;
        // Standard output, for whoever started the game to read and hand on.
        fmt::print("Join code: {}\n", code);
        std::fflush(stdout);
        runtime->Log().Info(fmt::format("private {} room made: join code {}", ModeName(mode), code));
    }
    void OnJoinedRoom() override {
        started = false;
        AskBots();
        StartWhenEnough();
    }

    void AskBots() {
        if (botsAsked || bots == 0) return;
        botsAsked = true;
        BotSeats& seats = runtime->Static<BotSeats>();
        if (bots == FILL_SEATS) seats.Fill();
        else seats.Ask(bots);
    }
    void OnPlayerEnteredRoom(const Engine::NetPlayer&) override { StartWhenEnough(); }

    void StartWhenEnough() {
        Engine::RoomClient& client = runtime->Static<Engine::RoomClient>();
        const Engine::NetRoomInfo* room = client.CurrentRoom();
        NetworkManager* network = NetworkManager::Instance();
        if (started || startWith < 2 || !room || !network || !client.IsMasterClient()) return;
        if (room->PlayerCount < startWith || room->PlayerCount == room->MaxPlayers) return;  // full: it starts anyway
        started = true;
        network->StartGameWithCurrentMode();
    }

    void OnSceneLoaded(const Engine::Scene& scene) {
        if (chosen || !connected) return;
        ScenesManager* scenes = ScenesManager::Instance();
        NetworkManager* network = NetworkManager::Instance();
        if (!scenes || !network || scene.name != scenes->MainMenu) return;
        chosen = true;
        if (!joinCode.empty()) {
            if (!network->JoinWithCode(joinCode)) runtime->Log().Error(network->JoinMessage());
        } else if (privateRoom) {
            network->CreatePrivateRoom(mode);
        } else {
            network->Connect(mode);
        }
    }
};

bool StartServerKeeper(Engine::Runtime& runtime, const GameOptions& options) {
    ServerKeeper::Options keep;
    keep.server = options.server;
    if (!options.listen.empty()) keep.listen = options.listen;
    keep.announce = keep.listen != "127.0.0.1" && keep.listen.rfind("127.", 0) != 0;
    if (options.port) keep.port = *options.port;
    keep.metrics = options.metrics;
    keep.logFormat = options.logFormat;
    // Without a window nobody would see the menu's message (a screenshot run draws only into
    // its file): an unreachable --server ends the run instead.
    Engine::RenderSystem* renderer = Engine::FindRenderer(runtime);
    keep.giveUpWhenUnreachable = !renderer || !renderer->ShowsWindow();
    ServerKeeper& keeper = runtime.Static<ServerKeeper>();
    LanGames& lan = runtime.Static<LanGames>();
    lan.join = [&keeper](const std::string& host, uint16_t port, const std::string& room) { keeper.SwitchTo(host, port, room); };
    lan.joinFirstHeard = options.joinLan;
    lan.openToNetwork = [&keeper](bool open) { return keeper.SetOpenToNetwork(open); };
    lan.isOpenToNetwork = [&keeper] { return keeper.IsOpenToNetwork(); };
    lan.isOwnGame = [&keeper](const std::string& address, uint16_t port) { return keeper.IsOwnServer(address, port); };
    return keeper.Start(keep);
}

// --scene: no server; the local participant sits in a room of its own as host and owner. The
// way back to the menu (the HUD's back button) leaves that room and goes online, to the menu
// of a normal start: out of the offline mode first, and once that is through, the room server
// and the first scene, whose network manager connects and shows the menu.
struct OfflineRoom : Engine::RoomCallbacks {
    Engine::Runtime* runtime = nullptr;
    Engine::RoomClient* client = nullptr;
    GameOptions options;
    std::string firstScene;
    enum class Stage { Offline, ToMenu, LeavingOffline, Online } stage = Stage::Offline;

    void OnConnectedToMaster() override {
        if (stage != Stage::Offline || client->InRoom()) return;
        Engine::RoomOptions room;
        room.MaxPlayers = 1;
        client->CreateRoom("offline", room);
    }
    void GoToMenu() {
        if (stage != Stage::Offline) return;
        stage = Stage::ToMenu;
        if (!client->InRoom()) LeaveOfflineMode();
    }
    void OnLeftRoom() override {
        if (stage == Stage::ToMenu) LeaveOfflineMode();
    }
    void LeaveOfflineMode() {
        stage = Stage::LeavingOffline;
        client->SetOfflineMode(false);  // reported as a disconnect asked for here
    }
    void OnDisconnected(Engine::DisconnectCause) override {
        if (stage != Stage::LeavingOffline) return;
        stage = Stage::Online;
        runtime->Log().Info("Back to the menu: connecting to the room server");
        if (!StartServerKeeper(*runtime, options)) return;
        runtime->LoadScene(firstScene);
    }
};

}  // namespace

bool Configure(Engine::Runtime& runtime, const GameOptions& options) {
    if (!options.scene.empty() && !options.bots.empty()) {
        runtime.Log().Error("--bots needs a room to join: it does not go with --scene");
        return false;
    }
    Engine::RoomClient& client = runtime.Static<Engine::RoomClient>();
    NetworkManager::DeclareRemoteCalls(client);
    if (!options.nickname.empty()) {
        NicknameCheck check = Nickname::Check(options.nickname);
        if (!check.Accepted()) {
            runtime.Log().Error(fmt::format("--nickname: {}", check.reason));
            return false;
        }
        if (!check.reason.empty()) runtime.Log().Warning(fmt::format("--nickname: {}", check.reason));
        client.NickName = check.name;
    } else if (options.simulated) {
        // Reproducible: the seed names the local player, not the settings store's first launch.
        std::mt19937 random(options.seed.value_or(0));
        client.NickName = Nickname::Default(random);
    }
    Engine::NetSettings settings;
    if (!options.scene.empty()) {
        settings.kind = Engine::NetSettings::Kind::Offline;
        client.SetSettings(settings);
        auto& offline = runtime.Static<OfflineRoom>();
        offline.runtime = &runtime;
        offline.client = &client;
        offline.options = options;
        offline.firstScene = FIRST_SCENE;
        client.AddCallbackTarget(offline);
        client.SetOfflineMode(true);
        runtime.Static<MenuRoute>().go = [&offline] { offline.GoToMenu(); };
    } else if (options.simulated) {
        // The in-process server's settings are already set (SimulatedRoom).
    } else if (!StartServerKeeper(runtime, options)) {
        return false;
    }
    return ConfigureMode(runtime, options);
}

bool ConfigureMode(Engine::Runtime& runtime, const GameOptions& options) {
    Engine::RoomClient& client = runtime.Static<Engine::RoomClient>();
    if (options.startWith && options.mode.empty()) {
        runtime.Log().Error("--start-with needs a --mode to start");
        return false;
    }
    if (!options.bots.empty() && options.mode.empty() && options.joinCode.empty()) {
        runtime.Log().Error("--bots needs a --mode (or --private, --join) whose room they join");
        return false;
    }
    if (!options.joinCode.empty() && !JoinCode::Normalise(options.joinCode)) {
        runtime.Log().Error(fmt::format("--join '{}': {}", options.joinCode, JoinCode::NOT_A_CODE));
        return false;
    }
    if (!options.mode.empty() || !options.joinCode.empty()) {
        NetworkManager::GameMode mode = ModeByName(options.mode);
        if (options.joinCode.empty() && mode == NetworkManager::GameMode::None) {
            runtime.Log().Error(fmt::format("--mode '{}' is none of pvp, royale, practice, fighting", options.mode));
            return false;
        }
        auto& chooser = runtime.Static<ModeChooser>();
        chooser.runtime = &runtime;
        chooser.mode = mode;
        chooser.startWith = options.startWith;
        chooser.privateRoom = options.privateRoom;
        chooser.joinCode = options.joinCode;
        if (!options.bots.empty()) {
            std::optional<int> bots = ParseBots(options.bots);
            if (!bots) {
                runtime.Log().Error(fmt::format("--bots '{}' is neither a number of bots nor fill", options.bots));
                return false;
            }
            chooser.bots = *bots;
        }
        client.AddCallbackTarget(chooser);
        runtime.AddSceneLoadedListener([&chooser](const Engine::Scene& scene) { chooser.OnSceneLoaded(scene); });
    }
    return true;
}

std::optional<int> ParseBots(const std::string& text) {
    if (text == "fill") return FILL_SEATS;
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(text);
}

bool CheckBots(Engine::Runtime& runtime, const GameOptions& options) {
    if (options.bots.empty() || !options.joinCode.empty()) return true;  // a joined room has the seats it has
    std::optional<int> bots = ParseBots(options.bots);
    NetworkManager* network = NetworkManager::Instance();
    if (!bots || !network) return true;  // refused by Configure, or no matchmaking to seat them in
    NetworkManager::GameMode mode = ModeByName(options.mode);
    int capacity = network->CapacityOf(mode);
    if (capacity <= 1) {
        runtime.Log().Error(fmt::format("--bots: a {} room seats {}: there is no seat for a bot",
                                        ModeName(mode), capacity));
        return false;
    }
    if (*bots != FILL_SEATS && (*bots < 1 || *bots > capacity - 1)) {
        std::string seats = capacity == 2 ? "1 bot" : fmt::format("1 to {} bots", capacity - 1);
        runtime.Log().Error(fmt::format("--bots {}: a {} room seats {}, so {} can join (or fill)", *bots,
                                        ModeName(mode), capacity, seats));
        return false;
    }
    return true;
}

bool GaveUp(Engine::Runtime& runtime) {
    const ServerKeeper* keeper = runtime.FindStatic<ServerKeeper>();
    return keeper && keeper->GaveUp();
}

bool NeverReachedServer(Engine::Runtime& runtime) {
    const ServerKeeper* keeper = runtime.FindStatic<ServerKeeper>();
    return keeper && keeper->NeverReachedNamedServer();
}

}  // namespace NetSetup
