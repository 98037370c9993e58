#include "apps/knockoff/NetSetup.h"

#include <fmt/format.h>

#include "apps/knockoff/ServerKeeper.h"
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
struct ModeChooser : Engine::RoomCallbacks {
    Engine::Runtime* runtime = nullptr;
    NetworkManager::GameMode mode = NetworkManager::GameMode::None;
    bool connected = false;
    bool chosen = false;

    void OnConnectedToMaster() override { connected = true; }

    void OnSceneLoaded(const Engine::Scene& scene) {
        if (chosen || !connected) return;
        ScenesManager* scenes = ScenesManager::Instance();
        NetworkManager* network = NetworkManager::Instance();
        if (!scenes || !network || scene.name != scenes->MainMenu) return;
        chosen = true;
        network->Connect(mode);
    }
};

// --scene: no server; the local participant sits in a room of its own as host and owner.
struct OfflineRoom : Engine::RoomCallbacks {
    Engine::RoomClient* client = nullptr;
    void OnConnectedToMaster() override {
        if (client->InRoom()) return;
        Engine::RoomOptions options;
        options.MaxPlayers = 1;
        client->CreateRoom("offline", options);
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
        offline.client = &client;
        client.AddCallbackTarget(offline);
        client.SetOfflineMode(true);
    } else {
        ServerKeeper::Options keep;
        keep.server = options.server;
        if (!options.listen.empty()) keep.listen = options.listen;
        if (options.port) keep.port = *options.port;
        // Nobody would see the menu's message: an unreachable --server ends the run instead.
        Engine::RenderSystem* renderer = Engine::FindRenderer(runtime);
        keep.giveUpWhenUnreachable = !renderer || renderer->IsHeadless();
        if (!runtime.Static<ServerKeeper>().Start(keep)) return false;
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
        client.AddCallbackTarget(chooser);
        runtime.AddSceneLoadedListener([&chooser](const Engine::Scene& scene) { chooser.OnSceneLoaded(scene); });
    }
    return true;
}

bool GaveUp(Engine::Runtime& runtime) {
    const ServerKeeper* keeper = runtime.FindStatic<ServerKeeper>();
    return keeper && keeper->GaveUp();
}

}  // namespace NetSetup
