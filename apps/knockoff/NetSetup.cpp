#include "apps/knockoff/NetSetup.h"

#include <memory>

#include <fmt/format.h>

#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomServerHost.h"
#include "platform/runtime/Runtime.h"

namespace NetSetup {

namespace {

// The server the game runs for itself when no other is named: on its own thread, with its
// own log, for as long as the runtime lives.
struct EmbeddedServer {
    Engine::Logger log;
    std::unique_ptr<Engine::RoomServerHost> host;
    ~EmbeddedServer() {
        if (host) host->Stop();
    }
};

bool StartEmbeddedServer(Engine::Runtime& runtime, Engine::NetSettings& settings) {
    auto& embedded = runtime.Static<EmbeddedServer>();
    embedded.log.SetConsoleTag("[server] ");
    embedded.log.SetMinimumConsoleLevel(Engine::LogLevel::Warning);
    embedded.host = std::make_unique<Engine::RoomServerHost>(embedded.log);
    Engine::EnetServerOptions options;
    options.bindAddress = "127.0.0.1";
    if (!embedded.host->Open(options)) {
        // The usual port is taken (another game on this machine): any free one will do.
        options.port = 0;
        embedded.host = std::make_unique<Engine::RoomServerHost>(embedded.log);
        if (!embedded.host->Open(options)) {
            runtime.Log().Error("cannot start the embedded room server");
            return false;
        }
    }
    embedded.host->Start();
    settings.kind = Engine::NetSettings::Kind::Udp;
    settings.host = "127.0.0.1";
    settings.port = embedded.host->Port();
    runtime.Log().Info(fmt::format("embedded room server on 127.0.0.1:{}", settings.port));
    return true;
}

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
    Engine::RoomClient& client = Engine::RoomClient::Of(runtime);
    NetworkManager::DeclareRemoteCalls(client);
    Engine::NetSettings settings;
    if (!options.scene.empty()) {
        settings.kind = Engine::NetSettings::Kind::Offline;
        client.SetSettings(settings);
        auto& offline = runtime.Static<OfflineRoom>();
        offline.client = &client;
        client.AddCallbackTarget(offline);
        client.SetOfflineMode(true);
    } else if (!options.server.empty()) {
        std::string host;
        uint16_t port = 0;
        if (!Engine::ParseHostPort(options.server, host, port)) {
            runtime.Log().Error(fmt::format("--server '{}' is not HOST:PORT", options.server));
            return false;
        }
        settings.kind = Engine::NetSettings::Kind::Udp;
        settings.host = host;
        settings.port = port;
        client.SetSettings(settings);
    } else {
        if (!StartEmbeddedServer(runtime, settings)) return false;
        client.SetSettings(settings);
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

}  // namespace NetSetup
