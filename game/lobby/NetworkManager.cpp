#include "game/lobby/NetworkManager.h"

#include <optional>

#include <fmt/format.h>

#include "game/lobby/JoinCode.h"
#include "game/lobby/Nickname.h"
#include "game/lobby/ScenesManager.h"
#include "game/lobby/SoundManager.h"
#include "game/player/PlayerIdentity.h"
#include "platform/net/RoomClient.h"

Engine::RoomClient& NetworkManager::Client() const { return GetRuntime().Static<Engine::RoomClient>(); }

void NetworkManager::DeclareRemoteCalls(Engine::RoomClient& client) {
    client.DeclareRemoteCalls(REMOTE_CALLS);
}

const char* NetworkManager::ModeName(GameMode mode) {
    switch (mode) {
        case GameMode::PVP: return "pvp";
        case GameMode::BATTLEROYALE: return "royale";
        case GameMode::PRACTICE: return "practice";
        case GameMode::FIGHTING: return "fighting";
        case GameMode::None: break;
    }
    return "none";
}

NetworkManager::GameMode NetworkManager::ModeByName(const std::string& name) {
    for (GameMode mode : {GameMode::PVP, GameMode::BATTLEROYALE, GameMode::PRACTICE, GameMode::FIGHTING})
        if (name == ModeName(mode)) return mode;
    return GameMode::None;
}

const char* NetworkManager::ModeTitle(GameMode mode) {
    switch (mode) {
        case GameMode::PVP: return "PvP";
        case GameMode::BATTLEROYALE: return "Battle Royale";
        case GameMode::PRACTICE: return "Practice";
        case GameMode::FIGHTING: return "Fighting";
        case GameMode::None: break;
    }
    return "";
}

// The casts keep only eight bits, so 255 survives but 256 would become 0. The range 1 to 255
// declared in VisitFields matches this.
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

// Without a ScenesManager the name is empty, and StartLoadingScene, which looks up the same
// instance, then loads nothing.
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
    _firstScene = GetRuntime().ActiveScene().name;
    // Guests load the room's scenes when the host does, without asking: the music follows
    // whatever scene this participant ends up in.
    _sceneLoadedListener =
        GetRuntime().AddSceneLoadedListener([this](const Engine::Scene& scene) { OnSceneLoaded(scene.name); });
    DeclareRemoteCalls(Client());
    // A name given to the client before (the command line's) wins over the stored one.
    if (Client().NickName == Engine::RoomClient::DEFAULT_NICKNAME) Client().NickName = Nickname::Load(GetRuntime());
    Client().AutomaticallySyncScene = true;
    Client().ConnectUsingSettings();
}

void NetworkManager::OnDestroy() {
    // The listener captures this object, so it must not outlive it. The value -1 means none was
    // added, for instance when Awake never ran.
    if (_sceneLoadedListener >= 0) GetRuntime().RemoveSceneLoadedListener(_sceneLoadedListener);
    _sceneLoadedListener = -1;
}

void NetworkManager::OnSceneLoaded(const std::string& sceneName) {
    if (sceneName == _firstScene) return;
    if (SoundManager* sound = SoundManager::Instance()) sound->OnSoundChangeForScene(sceneName);
}

void NetworkManager::JoinRandomRoom(uint8_t expectedMaxPlayers) { Client().JoinRandomRoom(expectedMaxPlayers); }

void NetworkManager::CreatePrivateRoom(GameMode mode) {
    currentGameMode = mode;
    _joinMessage.clear();
    Engine::RoomOptions options;
    options.MaxPlayers = CapacityOf(mode);
    options.IsVisible = false;
    options.CustomProperties[MODE_PROPERTY] = ModeName(mode);
    std::string code = JoinCode::Generate();
    if (Client().CreateRoom(code, options))
        Engine::Debug::Log(fmt::format("Private room {}: join code {}", ModeName(mode), JoinCode::Format(code)));
}

bool NetworkManager::JoinWithCode(const std::string& typed) {
    std::optional<std::string> code = JoinCode::Normalise(typed);
    if (!code) {
        _joinMessage = JoinCode::NOT_A_CODE;
        OnJoinFailed.Invoke();
        return false;
    }
    _joinMessage.clear();
    _joiningCode = JoinCode::Format(*code);
    if (!Client().JoinRoom(*code)) {
        _joinMessage = "Not connected to the room server yet: try again in a moment";
        OnJoinFailed.Invoke();
        return false;
    }
    return true;
}

bool NetworkManager::JoinAnnouncedRoom(const std::string& room) {
    _joinMessage.clear();
    _joiningAnnounced = Client().JoinRoom(room);
    return _joiningAnnounced;
}

std::string NetworkManager::RoomCode() const {
    const Engine::NetRoomInfo* room = Client().CurrentRoom();
    if (!room || room->IsVisible || !room->Properties.contains(MODE_PROPERTY)) return {};
    std::optional<std::string> code = JoinCode::Normalise(room->Name);
    return code ? JoinCode::Format(*code) : std::string();
}

void NetworkManager::SetNickname(const std::string& name) {
    Engine::RoomClient& client = Client();
    if (name == client.NickName) return;
    client.NickName = name;
    Nickname::Store(GetRuntime(), name);
    if (client.GetState() != Engine::RoomClient::State::ConnectedToMaster || client.IsOfflineMode()) return;
    _reconnectForName = true;
    client.Disconnect();
}

// The new name is said in a new Hello, once the old connection is gone.
void NetworkManager::Update() {
    if (!_reconnectForName || Client().GetState() != Engine::RoomClient::State::Disconnected) return;
    _reconnectForName = false;
    Client().ConnectUsingSettings();
}

void NetworkManager::Connect(GameMode mode) {
    // Stored before the request because OnJoinRandomFailed and StartGameWithCurrentMode read it
    // later. With the defaults, BATTLEROYALE asks for a room of capacity 5 and, failing that,
    // creates one of 5.
    currentGameMode = mode;
    JoinRandomRoom(CapacityOf(mode));
}

void NetworkManager::StartGameWithCurrentMode() {
    StartLoadingScene(SceneOf(currentGameMode));
    // Closed and hidden so that random matching brings no newcomer into a match that has begun.
    Client().SetRoomOpen(false);
    Client().SetRoomVisible(false);
}

// The music changes once the scene is there (OnSceneLoaded), on every participant alike.
void NetworkManager::StartLoadingScene(const std::string& sceneName) {
    if (ScenesManager* scenes = ScenesManager::Instance()) scenes->LoadSceneForRoom(sceneName);
}

void NetworkManager::ReturnToMenu() {
    // Open at start-up and again after OnJoinedRoom or OnDisconnected clears the flag. If OnEvent
    // has already asked for the menu, the OnLeftRoom that follows stops here.
    if (_menuIsFresh) return;
    _menuIsFresh = true;
    ScenesManager* scenes = ScenesManager::Instance();
    StartLoadingScene(scenes ? scenes->MainMenu : std::string());
}

void NetworkManager::OnConnectedToMaster() {
    Engine::Debug::Log("Connected to master");
    ReturnToMenu();
}

// A lost connection ends whatever room or match this participant was in: back to a fresh
// menu that says what happened, where the player can choose a mode again once the game is
// connected again (the program decides to which server).
void NetworkManager::OnDisconnected(Engine::DisconnectCause cause) {
    Engine::Debug::LogWarning(fmt::format("Disconnected with reason {}", Engine::DisconnectCauseName(cause)));
    if (cause == Engine::DisconnectCause::ClientDisconnect) return;  // asked for here: on the way out, or a new name
    // Let go while in no room (the menu left open): nothing was lost, and the game connects again.
    if (cause == Engine::DisconnectCause::LobbyIdle) return;
    _connectionMessage = LostConnectionMessage(cause);
    Engine::Debug::Log(_connectionMessage);  // what the menu shows, for a run without a window too
    _leaveMessage.clear();
    currentGameMode = GameMode::None;
    _menuIsFresh = false;
    ReturnToMenu();
}

std::string NetworkManager::LostConnectionMessage(Engine::DisconnectCause cause) const {
    using Cause = Engine::DisconnectCause;
    switch (cause) {
        case Cause::ConnectFailed: {
            const Engine::NetSettings& settings = Client().Settings();
            if (settings.kind != Engine::NetSettings::Kind::Udp) return "Could not reach the room server";
            return fmt::format("Could not reach the room server at {}:{}", settings.host, settings.port);
        }
        case Cause::ServerShutdown: return "Connection lost: the room server shut down";
        case Cause::ServerDraining: return "Could not join: the room server is going away";
        case Cause::None:
        case Cause::Timeout: return "Connection lost: the room server stopped answering";
        case Cause::Flooding: return "Connection lost: the room server dropped this game for sending too much";
        case Cause::ServerFull: return "Could not join: the room server is full";
        case Cause::TooManyConnections: return "Could not join: too many connections from this address";
        case Cause::VersionMismatch: return "Could not join: the room server runs another version of the game";
        default: break;
    }
    return fmt::format("Connection lost ({})", Engine::DisconnectCauseName(cause));
}

// The reason for the failure is not looked at: whatever it was, a room is created, sized by the
// mode that Connect stored.
void NetworkManager::OnJoinRandomFailed(short, const std::string&) {
    Engine::RoomOptions options;
    options.MaxPlayers = CapacityOf(currentGameMode);
    Client().CreateRoom("", options);
}

void NetworkManager::OnCreatedRoom() { Engine::Debug::Log("Room created"); }

void NetworkManager::OnCreateRoomFailed(short, const std::string& message) {
    Engine::Debug::Log(message);
    _joinMessage = fmt::format("Could not make the room: {}", message);
    OnJoinFailed.Invoke();
}

// The server's refusals name the room ("room 'X' is full", "there is no room 'X'"); the menu
// says it in the player's words, by the code they typed.
void NetworkManager::OnJoinRoomFailed(short, const std::string& message) {
    std::string code = _joiningCode;
    bool announced = _joiningAnnounced;
    _joiningCode.clear();
    _joiningAnnounced = false;
    if (code.empty() && !announced) return;  // not asked from the menu
    currentGameMode = GameMode::None;
    if (message.find("full") != std::string::npos) _joinMessage = "That room is full";
    else if (message.find("closed") != std::string::npos) _joinMessage = "That room's game has already started";
    else if (announced) _joinMessage = fmt::format("Could not join that game: {}", message);
    else if (message.find("no room") != std::string::npos || message.find("no such room") != std::string::npos)
        _joinMessage = fmt::format("No room with code {}", code);
    else _joinMessage = fmt::format("Could not join {}: {}", code, message);
    Engine::Debug::LogWarning(fmt::format("{} (the room server: {})", _joinMessage, message));
    OnJoinFailed.Invoke();
}

void NetworkManager::OnJoinedRoom() {
    _menuIsFresh = false;
    _joiningCode.clear();
    _joiningAnnounced = false;
    _joinMessage.clear();
    // A private room says its mode: the joiner plays the room's, whatever it had chosen.
    if (const Engine::NetRoomInfo* room = Client().CurrentRoom()) {
        auto mode = room->Properties.find(MODE_PROPERTY);
        if (mode != room->Properties.end() && ModeByName(mode->second) != GameMode::None)
            currentGameMode = ModeByName(mode->second);
    }
    _connectionMessage.clear();
    _leaveMessage.clear();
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
    // In a room for 5, counts 2 to 4 only raise the notification, while 5 raises it and then
    // starts the match. A room for 1 starts without it.
    if (room->PlayerCount >= 2) OnCanStartMultiplayer.Invoke();
    Engine::Debug::Log("Check room");
    if (room->PlayerCount == room->MaxPlayers) StartGameWithCurrentMode();
}

// The first to leave is the one who ends the room; the others who leave after it only follow.
void NetworkManager::OnPlayerLeftRoom(const Engine::NetPlayer& player) {
    if (_leaveMessage.empty()) _leaveMessage = LeftMessage(player);
    Engine::RaiseEventOptions options;
    options.Receivers = Engine::ReceiverGroup::All;
    Client().RaiseEvent(uint8_t(NetEventCodes::LeaveRoom), Engine::NetMap{{"ActorNumber", player.ActorNumber}}, options,
                        Engine::SendOptions::SendReliable());
}

// Read while the leaver is still listed (as inactive): its nickname, or its colour's name.
std::string NetworkManager::LeftMessage(const Engine::NetPlayer& leaver) const {
    const Engine::NetRoomInfo* room = Client().CurrentRoom();
    bool aloneNow = room && room->PlayerCount <= 1;
    if (aloneNow) return "Your opponent left the match";
    return fmt::format("{} left the match", PlayerNameOfActor(GetRuntime(), leaver.ActorNumber));
}

// The menu waits until the room is left: a menu loaded while the room still counts this
// participant in would take it for a waiting room (a Back button with nothing to leave).
void NetworkManager::OnEvent(const Engine::NetEvent& event) {
    if (event.Code != uint8_t(NetEventCodes::LeaveRoom)) return;
    Client().LeaveRoom();
    if (Client().GetState() == Engine::RoomClient::State::Leaving) return;  // OnLeftRoom follows
    ReturnToMenu();
}

void NetworkManager::OnLeftRoom() {
    // Also reached when no LeaveRoom event came first; the menu is then loaded from here.
    currentGameMode = GameMode::None;
    ReturnToMenu();
}
