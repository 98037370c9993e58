#pragma once
// Participants that boot into a scene holding the network manager, the scene loader and the
// music player: a layer over the room clients' lockstep (one in-process room server, runtimes
// stepped in turn with one clock) with what the lobby's tests look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/feedback/FeedbackTypes.h"
#include "game/lobby/BotSeats.h"
#include "game/lobby/LobbyTypes.h"
#include "game/lobby/NetworkManager.h"
#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"
#include "game/player/PlayerTypes.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/net/NetTypesRegistry.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiRegistry.h"
#include "tests/platform/net/ClientLockstep.h"

namespace LobbyTest {

using Engine::NetEvent;
using Engine::NetPlayer;

// What one participant saw: events with their senders, the menu's counter at every arrival.
struct Observer : Engine::RoomCallbacks {
    std::vector<std::pair<int, int>> events;  // code, sender
    void OnEvent(const NetEvent& e) override { events.emplace_back(e.Code, e.Sender); }
};

struct Participant : Engine::NetTest::Participant {
    Observer observer;
    std::vector<std::string> counter;  // "players/capacity" at each OnPlayerJoined
    int canStart = 0;                  // OnCanStartMultiplayer count
    std::vector<std::string> loads;    // every scene this participant loaded, in order

    void OnPlayerJoined() {
        // Outside a room the entry is "-"; one player in a room of two gives "1/2", without the
        // spaces the menu's own text has.
        const Engine::NetRoomInfo* room = Client().CurrentRoom();
        counter.push_back(room ? std::to_string(room->PlayerCount) + "/" + std::to_string(room->MaxPlayers) : "-");
    }
    void OnCanStartMultiplayer() { ++canStart; }

    NetworkManager& Network() {
        Engine::Runtime::Scope scope(*runtime);
        return *NetworkManager::Instance();
    }
    std::string Scene() const { return runtime->ActiveScene().name; }
    // The network manager's object carries the music player too.
    Engine::AudioPlayer& Music() { return *Network().GetComponent<Engine::AudioPlayer>(); }
    bool Logged(const std::string& text) const { return runtime->Log().Contains(text); }
};

class LobbyLockstep : public Engine::NetTest::ClientLockstep {
protected:
    LobbyLockstep() {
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
    std::shared_ptr<Engine::ComponentRegistry> Registry() override { return registry; }

    // The shipped menu scene in place of the stand-in, with every kind of component it holds.
    void UseTheRealMenu() {
        Engine::RegisterUiTypes(*registry);
        Engine::RegisterRenderTypes(*registry);
        RegisterPlayerTypes(*registry);                    // the palette's colour names
        Game::Feedback::RegisterFeedbackTypes(*registry);  // the volume sliders
        files.erase("scenes/Menu");
    }
    // The menu canvas's element at PATH ("WaitingPanel/Start Button"); null, with a failure, when missing.
    Engine::GameObject* Element(Participant& p, const std::string& path) {
        Engine::Runtime::Scope scope(p.Rt());
        Engine::GameObject* canvas = p.Rt().FindGameObject("Canvas");
        Engine::Transform* element = canvas ? canvas->GetTransform().Find(path) : nullptr;
        EXPECT_NE(element, nullptr) << path;
        return element ? &element->GetGameObject() : nullptr;
    }
    // Clicks the menu's button at PATH, as a player would.
    void Press(Participant& p, const std::string& path) {
        Engine::GameObject* element = Element(p, path);
        ASSERT_NE(element, nullptr);
        Engine::Runtime::Scope scope(p.Rt());
        EXPECT_TRUE(element->GetComponent<Engine::Button>()->Click()) << path;
    }

    // A participant that has booted, connected and reached the menu; on another network (one
    // without a server, say) when one is given.
    Participant& Boot(const std::string& name, std::shared_ptr<Engine::MemoryNetwork> on = nullptr) {
        auto& p = static_cast<Participant&>(Enter(std::make_unique<Participant>(), name, on));
        {
            Engine::Runtime::Scope scope(p.Rt());
            p.Client().AddCallbackTarget(p.observer);
            p.Rt().AddSceneLoadedListener([loads = &p.loads](const Engine::Scene& scene) { loads->push_back(scene.name); });
            p.Rt().LoadSceneNow("Boot");
            NetworkManager* manager = NetworkManager::Instance();
            manager->OnPlayerJoined.Add<&Participant::OnPlayerJoined>(&p);
            manager->OnCanStartMultiplayer.Add<&Participant::OnCanStartMultiplayer>(&p);
        }
        Frames(4);
        return p;
    }

    // The participant's game can make bots: runtimes with this test's content, log captured;
    // each bot's skill level is noted in botSkills.
    void ProvideBots(Participant& p) {
        auto made = [this](int number, const std::string& skill) {
            botSkills.push_back(skill);
            return MakeRuntime("bot " + std::to_string(number));
        };
        Engine::Runtime::Scope scope(p.Rt());
        p.Rt().Static<BotSeats>().Provide(made, "Boot");
    }
    BotSeats& Bots(Participant& p) { return p.Rt().Static<BotSeats>(); }
    std::vector<std::string> botSkills;  // of every bot made, in order

    // A mode button of the menu: sets the mode, joins a random room of the mode's capacity.
    void Choose(Participant& p, NetworkManager::GameMode mode) {
        NetworkManager& manager = p.Network();
        // The mode is set before joining, so that anything the join triggers already finds the
        // right mode.
        manager.currentGameMode = mode;
        Engine::Runtime::Scope scope(p.Rt());
        manager.JoinRandomRoom(manager.CapacityOf(mode));
    }

    // How often this participant loaded the scene.
    static int Loads(const Participant& p, const std::string& scene) {
        return int(std::count(p.loads.begin(), p.loads.end(), scene));
    }

    std::shared_ptr<Engine::ComponentRegistry> registry;
};

}  // namespace LobbyTest
