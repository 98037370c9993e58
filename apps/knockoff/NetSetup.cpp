#include "apps/knockoff/NetSetup.h"

#include <fmt/format.h>

#include "apps/knockoff/ServerKeeper.h"
#include "game/lobby/MenuRoute.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "platform/net/RoomClient.h"
#include "platform/render/RenderSystem.h"
#include "platform/runtime/Runtime.h"

namespace NetSetup {

namespace {

NetworkManager::GameMode ModeByName(const std::string& name) {
    if (name == "pvp") return NetworkManager::GameMode::PVP;
    if (name == "royale") return NetworkManager::GameMode::BATTLEROYALE;
    if (name == "practice") return NetworkManager::GameMode::PRACTICE;
    if (name == "fighting") return NetworkManager::GameMode::FIGHTING;
    return NetworkManager::GameMode::None;
}

// --mode: once connected and in the menu, choose the mode the way the menu's button does.
// --start-with N: as the room's host, press the menu's start button once N are in the room.
struct ModeChooser : Engine::RoomCallbacks {
    Engine::Runtime* runtime = nullptr;
    NetworkManager::GameMode mode = NetworkManager::GameMode::None;
    int startWith = 0;
    bool connected = false;
    bool chosen = false;
    bool started = false;  // in the current room

    void OnConnectedToMaster() override { connected = true; }
    void OnJoinedRoom() override {
        started = false;
        StartWhenEnough();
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
        network->Connect(mode);
    }
};

bool StartServerKeeper(Engine::Runtime& runtime, const GameOptions& options) {
    ServerKeeper::Options keep;
    keep.server = options.server;
    if (!options.listen.empty()) keep.listen = options.listen;
    if (options.port) keep.port = *options.port;
    // Without a window nobody would see the menu's message (a screenshot run draws only into
    // its file): an unreachable --server ends the run instead.
    Engine::RenderSystem* renderer = Engine::FindRenderer(runtime);
    keep.giveUpWhenUnreachable = !renderer || !renderer->ShowsWindow();
    return runtime.Static<ServerKeeper>().Start(keep);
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
    Engine::RoomClient& client = runtime.Static<Engine::RoomClient>();
    NetworkManager::DeclareRemoteCalls(client);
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
    } else if (!StartServerKeeper(runtime, options)) {
        return false;
    }

    if (options.startWith && options.mode.empty()) {
        runtime.Log().Error("--start-with needs a --mode to start");
        return false;
    }
    if (!options.mode.empty()) {
        NetworkManager::GameMode mode = ModeByName(options.mode);
        if (mode == NetworkManager::GameMode::None) {
            runtime.Log().Error(fmt::format("--mode '{}' is none of pvp, royale, practice, fighting", options.mode));
            return false;
        }
        auto& chooser = runtime.Static<ModeChooser>();
        chooser.runtime = &runtime;
        chooser.mode = mode;
        chooser.startWith = options.startWith;
        client.AddCallbackTarget(chooser);
        runtime.AddSceneLoadedListener([&chooser](const Engine::Scene& scene) { chooser.OnSceneLoaded(scene); });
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
