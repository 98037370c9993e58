#pragma once
// Participants that boot into a scene holding the network manager, the scene loader and the
// music player, and meet through one in-process room server, stepped in turn with one clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/BotSeats.h"
#include "game/lobby/LobbyTypes.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"
#include "platform/assets/Assets.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/NetTypesRegistry.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomServer.h"

namespace LobbyTest {

using Engine::NetEvent;
using Engine::NetPlayer;

// What one participant saw: events with their senders, the menu's counter at every arrival.
struct Observer : Engine::RoomCallbacks {
    std::vector<std::pair<int, int>> events;  // code, sender
    void OnEvent(const NetEvent& e) override { events.emplace_back(e.Code, e.Sender); }
};

struct Participant {
    std::unique_ptr<Engine::Runtime> runtime;
    Observer observer;
    std::vector<std::string> counter;  // "players/capacity" at each OnPlayerJoined
    int canStart = 0;                  // OnCanStartMultiplayer count
    std::vector<std::string> loads;    // every scene this participant loaded, in order

    void OnPlayerJoined() {
        const Engine::NetRoomInfo* room = Client().CurrentRoom();
        counter.push_back(room ? std::to_string(room->PlayerCount) + "/" + std::to_string(room->MaxPlayers) : "-");
    }
    void OnCanStartMultiplayer() { ++canStart; }

    Engine::Runtime& Rt() { return *runtime; }
    Engine::RoomClient& Client() { return runtime->Static<Engine::RoomClient>(); }
    NetworkManager& Network() {
        Engine::Runtime::Scope scope(*runtime);
        return *NetworkManager::Instance();
    }
    std::string Scene() const { return runtime->ActiveScene().name; }
    // The network manager's object carries the music player too.
    Engine::AudioPlayer& Music() { return *Network().GetComponent<Engine::AudioPlayer>(); }
    bool Logged(const std::string& text) const { return runtime->Log().Contains(text); }
};

class LobbyLockstep : public ::testing::Test {
protected:
    static constexpr float FRAME = 1.0f / 60.0f;

    LobbyLockstep() {
        serverLog.SetConsole(false);
        serverLog.SetCapture(true);
        Engine::ServerConfig config;
        config.stateBatching = Engine::StateBatching::Never;
        server = std::make_unique<Engine::RoomServer>(serverTransport, serverLog, config, clock.Source());
        registry = std::make_shared<Engine::ComponentRegistry>();
        Engine::RegisterNetTypes(*registry);
        Engine::RegisterAudioTypes(*registry);
        Game::RegisterLobbyTypes(*registry);
        files["scenes/Boot"] = R"({"objects": [{"name": "NetworkManager", "components": [
            {"type": "NetworkManager"},
            {"type": "ScenesManager", "fields": {"MainMenu": "Menu", "Loading": "Loading", "PvpScene": "Pvp",
                "BattleRoyalScene": "BattleRoyale", "PracticeScene": "Practice", "FightingScene": "Fighting"}},
            {"type": "AudioPlayer"},
            {"type": "SoundManager", "fields": {"BackgroundMusic": [
                {"SceneName": "Menu", "BackgroundMusic": "Menu"},
                {"SceneName": "Loading", "BackgroundMusic": "Menu"},
                {"SceneName": "Pvp", "BackgroundMusic": "Match"},
                {"SceneName": "BattleRoyale", "BackgroundMusic": "Match"},
                {"SceneName": "Practice", "BackgroundMusic": "Match"},
                {"SceneName": "Fighting", "BackgroundMusic": "Match"}]}}]}]})";
        for (const char* scene : {"Menu", "Loading", "Pvp", "BattleRoyale", "Practice", "Fighting"})
            files[std::string("scenes/") + scene] = std::string(R"({"objects": [{"name": ")") + scene + R"("}]})";
    }
    ~LobbyLockstep() override {
        for (auto& p : participants) {
            Engine::Runtime::Scope scope(*p->runtime);
            p->runtime.reset();
        }
    }

    // A participant that has booted, connected and reached the menu; on another network (one
    // without a server, say) when one is given.
    Participant& Boot(const std::string& name, std::shared_ptr<Engine::MemoryNetwork> on = nullptr) {
        auto p = std::make_unique<Participant>();
        p->runtime = std::make_unique<Engine::Runtime>(name);
        Engine::Runtime& rt = *p->runtime;
        {
            Engine::Runtime::Scope scope(rt);
            rt.Log().SetConsole(false);
            rt.Log().SetCapture(true);
            Engine::ManualClock shared = clock;
            rt.SetRealClock([shared] { return shared.Now(); });
            rt.Static<Engine::Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry);
            for (auto& [path, text] : files) rt.Static<Engine::Assets>().AddTextAsset(path, text);
            Engine::NetSettings settings;
            settings.kind = Engine::NetSettings::Kind::Memory;
            settings.network = on ? on : network;
            rt.Static<Engine::RoomClient>().SetSettings(settings);
            rt.Static<Engine::RoomClient>().AddCallbackTarget(p->observer);
            rt.AddSceneLoadedListener([loads = &p->loads](const Engine::Scene& scene) { loads->push_back(scene.name); });
            rt.LoadSceneNow("Boot");
            NetworkManager* manager = NetworkManager::Instance();
            manager->OnPlayerJoined.Add<&Participant::OnPlayerJoined>(p.get());
            manager->OnCanStartMultiplayer.Add<&Participant::OnCanStartMultiplayer>(p.get());
        }
        participants.push_back(std::move(p));
        Frames(4);
        return *participants.back();
    }

    // The participant's game can make bots: runtimes with this test's content, log captured;
    // each bot's skill level is noted in botSkills.
    void ProvideBots(Participant& p) {
        auto made = [this](int number, const std::string& skill) {
            botSkills.push_back(skill);
            auto runtime = std::make_unique<Engine::Runtime>("bot " + std::to_string(number));
            Engine::Runtime::Scope scope(*runtime);
            runtime->Log().SetConsole(false);
            runtime->Log().SetCapture(true);
            runtime->Static<Engine::Assets>().Configure(KNOCKOFF_CONTENT_DIR, registry);
            for (auto& [path, text] : files) runtime->Static<Engine::Assets>().AddTextAsset(path, text);
            return runtime;
        };
        Engine::Runtime::Scope scope(p.Rt());
        p.Rt().Static<BotSeats>().Provide(made, "Boot");
    }
    BotSeats& Bots(Participant& p) { return p.Rt().Static<BotSeats>(); }
    std::vector<std::string> botSkills;  // of every bot made, in order

    // A mode button of the menu: sets the mode, joins a random room of the mode's capacity.
    void Choose(Participant& p, NetworkManager::GameMode mode) {
        NetworkManager& manager = p.Network();
        manager.currentGameMode = mode;
        Engine::Runtime::Scope scope(p.Rt());
        manager.JoinRandomRoom(manager.CapacityOf(mode));
    }

    // How often this participant loaded the scene.
    static int Loads(const Participant& p, const std::string& scene) {
        return int(std::count(p.loads.begin(), p.loads.end(), scene));
    }

    void Frames(int count = 1) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(FRAME);
            server->Service();
            for (auto& p : participants) p->runtime->Step(FRAME);
            server->Service();
        }
    }

    std::shared_ptr<Engine::MemoryNetwork> network = Engine::MemoryNetwork::Create();
    Engine::ManualClock clock;
    Engine::Logger serverLog;
    Engine::MemoryServerTransport serverTransport{network};
    std::unique_ptr<Engine::RoomServer> server;
    std::shared_ptr<Engine::ComponentRegistry> registry;
    std::map<std::string, std::string> files;
    std::vector<std::unique_ptr<Participant>> participants;
};

}  // namespace LobbyTest
