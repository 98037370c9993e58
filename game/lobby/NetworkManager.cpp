#include "game/lobby/NetworkManager.h"

#include <fmt/format.h>

#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"
#include "platform/net/RoomClient.h"

Engine::RoomClient& NetworkManager::Client() const { return Engine::RoomClient::Of(GetRuntime()); }

void NetworkManager::DeclareRemoteCalls(Engine::RoomClient& client) {
    client.DeclareRemoteCalls(REMOTE_CALLS);
}

uint8_t NetworkManager::CapacityOf(GameMode mode) const {
    switch (mode) {
        case GameMode::PVP: return uint8_t(_maxPlayersPvpMode);
        case GameMode::BATTLEROYALE: return uint8_t(_maxPlayersBattleRoyalMode);
        case GameMode::PRACTICE: return uint8_t(_maxPlayerPracticeMode);
        case GameMode::FIGHTING: return uint8_t(_maxPlayersFightingMode);
        case GameMode::None: break;
    }
    return 0;
}

std::string NetworkManager::SceneOf(GameMode mode) const {
    ScenesManager* scenes = ScenesManager::Instance();
    if (!scenes) return {};
    switch (mode) {
        case GameMode::PVP: return scenes->PvpScene;
        case GameMode::BATTLEROYALE: return scenes->BattleRoyalScene;
        case GameMode::PRACTICE: return scenes->PracticeScene;
        case GameMode::FIGHTING: return scenes->FightingScene;
        case GameMode::None: break;
    }
    return scenes->Loading;
}

void NetworkManager::Awake() {
    NetCallbacksSingleton<NetworkManager>::Awake();
    DeclareRemoteCalls(Client());
    Client().AutomaticallySyncScene = true;
    Client().ConnectUsingSettings();
}

void NetworkManager::JoinRandomRoom(uint8_t expectedMaxPlayers) { Client().JoinRandomRoom(expectedMaxPlayers); }

void NetworkManager::Connect(GameMode mode) {
    currentGameMode = mode;
    JoinRandomRoom(CapacityOf(mode));
}

void NetworkManager::StartGameWithCurrentMode() {
    StartLoadingScene(SceneOf(currentGameMode));
    Client().SetRoomOpen(false);
    Client().SetRoomVisible(false);
}

void NetworkManager::StartLoadingScene(const std::string& sceneName) {
    if (ScenesManager* scenes = ScenesManager::Instance()) scenes->LoadSceneForRoom(sceneName);
    if (SoundManager* sound = SoundManager::Instance()) sound->OnSoundChangeForScene(sceneName);
}

void NetworkManager::OnConnectedToMaster() {
    Engine::Debug::Log("Connected to master");
    ScenesManager* scenes = ScenesManager::Instance();
    StartLoadingScene(scenes ? scenes->MainMenu : std::string());
}

void NetworkManager::OnDisconnected(Engine::DisconnectCause cause) {
    Engine::Debug::LogWarning(fmt::format("Disconnected with reason {}", Engine::DisconnectCauseName(cause)));
}

void NetworkManager::OnJoinRandomFailed(short, const std::string&) {
    Engine::RoomOptions options;
    options.MaxPlayers = CapacityOf(currentGameMode);
    Client().CreateRoom("", options);
}

void NetworkManager::OnCreatedRoom() { Engine::Debug::Log("Room created"); }

void NetworkManager::OnCreateRoomFailed(short, const std::string& message) { Engine::Debug::Log(message); }

void NetworkManager::OnJoinedRoom() {
    OnPlayerJoined.Invoke();
    CheckRoom();
}

void NetworkManager::OnPlayerEnteredRoom(const Engine::NetPlayer&) {
    OnPlayerJoined.Invoke();
    CheckRoom();
}

void NetworkManager::CheckRoom() {
    Engine::RoomClient& client = Client();
    if (!client.IsMasterClient()) return;
    const Engine::NetRoomInfo* room = client.CurrentRoom();
    if (!room) return;
    if (room->PlayerCount >= 2) OnCanStartMultiplayer.Invoke();
    Engine::Debug::Log("Check room");
    if (room->PlayerCount == room->MaxPlayers) StartGameWithCurrentMode();
}

void NetworkManager::OnPlayerLeftRoom(const Engine::NetPlayer& player) {
    Engine::RaiseEventOptions options;
    options.Receivers = Engine::ReceiverGroup::All;
    Client().RaiseEvent(uint8_t(NetEventCodes::LeaveRoom), Engine::NetMap{{"ActorNumber", player.ActorNumber}}, options,
                        Engine::SendOptions::SendReliable());
}

void NetworkManager::OnEvent(const Engine::NetEvent& event) {
    if (event.Code != uint8_t(NetEventCodes::LeaveRoom)) return;
    Client().LeaveRoom();
    ScenesManager* scenes = ScenesManager::Instance();
    StartLoadingScene(scenes ? scenes->MainMenu : std::string());
}

void NetworkManager::OnLeftRoom() {
    currentGameMode = GameMode::None;
    ScenesManager* scenes = ScenesManager::Instance();
    StartLoadingScene(scenes ? scenes->MainMenu : std::string());
}
