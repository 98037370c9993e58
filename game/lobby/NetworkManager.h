#pragma once
// The one object that talks to the room service for matchmaking: connects at start-up, sends
// the participant to the menu, matches it into a room of the chosen mode (joining a random
// room of the mode's capacity or creating one), tells the menu how many are waiting, starts
// the match when the room is full or the host asks, and sends everyone back to the menu when
// somebody leaves. Also the vocabulary of the room protocol: modes, event codes, remote calls.

#include <cstdint>
#include <string>

#include "game/core/NetCallbacksSingleton.h"
#include "game/core/RemoteCalls.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/net/NetTypes.h"
#include "platform/runtime/Notification.h"

namespace Engine {
class RoomClient;
}

class NetworkManager : public NetCallbacksSingleton<NetworkManager> {
public:
    enum class GameMode : uint8_t { None = 0, PVP = 1, BATTLEROYALE = 2, PRACTICE = 3, FIGHTING = 4 };

    enum class NetEventCodes : uint8_t {
        LeaveRoom = 0,        // every remaining participant, when another one leaves
        DisplayTimeLeft = 1,  // reserved
        TimeOver = 2,         // reserved
        Deploy = 3,           // reserved
        GameOver = 4,         // reserved
        LimbDetached = 5,     // reserved
    };

    // The remote calls of the game: who sends each, to whom (game/core/RemoteCalls.h).
    static constexpr const auto& REMOTE_CALLS = RemoteCalls::TABLE;
    // Gives a room client the game's table of remote calls.
    static void DeclareRemoteCalls(Engine::RoomClient& client);

    int32_t _maxPlayersPvpMode = 2;
    int32_t _maxPlayersBattleRoyalMode = 5;
    int32_t _maxPlayerPracticeMode = 1;
    int32_t _maxPlayersFightingMode = 2;
    // The menu writes it directly.
    GameMode currentGameMode = GameMode::None;
    Engine::Notification<> OnCanStartMultiplayer;  // the host's room has two or more participants
    Engine::Notification<> OnPlayerJoined;         // the room's participant count went up
    Engine::Notification<> OnJoinFailed;           // a code or a room by name was refused: JoinMessage() says why

    // The room property that carries a private room's mode to whoever joins it.
    static constexpr const char* MODE_PROPERTY = "mode";
    // "pvp", "royale", "practice", "fighting" ("none" for None), as the command line names them.
    static const char* ModeName(GameMode mode);
    static GameMode ModeByName(const std::string& name);
    // "PvP", "Battle Royale", ... as the menu's buttons name them.
    static const char* ModeTitle(GameMode mode);

    GameMode CurrentGameMode() const { return currentGameMode; }
    // Why the last connection ended, as one line for the menu; empty once a room was joined.
    const std::string& ConnectionMessage() const { return _connectionMessage; }
    // Who left the room and sent this participant back to the menu, as one line for the menu;
    // empty for the one who left by choice, and once a room was joined.
    const std::string& LeaveMessage() const { return _leaveMessage; }
    // A random open room whose capacity equals expectedMaxPlayers, with no other filter.
    void JoinRandomRoom(uint8_t expectedMaxPlayers);
    // A hidden room of the mode named after a fresh join code; its mode travels with it.
    void CreatePrivateRoom(GameMode mode);
    // The private room of a typed code, whatever the mode here; false (JoinMessage() says why)
    // for text that is no code, or when no room can be joined now.
    bool JoinWithCode(const std::string& typed);
    // A room by its name (a game heard on the network): its refusal is said as JoinWithCode's.
    bool JoinAnnouncedRoom(const std::string& room);
    // The room this participant is in, when it is a private room: its code as shown ("K7PQ-2MXD").
    std::string RoomCode() const;
    // Why the last code or named room could not be joined, one line for the menu.
    const std::string& JoinMessage() const { return _joinMessage; }
    // The room nickname from now on; a connection made under the old one is made again.
    void SetNickname(const std::string& name);
    void Connect(GameMode mode);
    // Loads the mode's scene for the room and closes and hides the room.
    void StartGameWithCurrentMode();
    // The capacity of a mode (0 for None).
    uint8_t CapacityOf(GameMode mode) const;
    // The scene of a mode (the loading scene for None).
    std::string SceneOf(GameMode mode) const;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void OnConnectedToMaster() override;
    void OnDisconnected(Engine::DisconnectCause cause) override;
    void OnJoinRandomFailed(short returnCode, const std::string& message) override;
    void OnJoinRoomFailed(short returnCode, const std::string& message) override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(short returnCode, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnPlayerEnteredRoom(const Engine::NetPlayer& player) override;
    void OnPlayerLeftRoom(const Engine::NetPlayer& player) override;
    void OnEvent(const Engine::NetEvent& event) override;
    void OnLeftRoom() override;

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("_maxPlayersPvpMode", _maxPlayersPvpMode, {.min = 1, .max = 255});
        v.Field("_maxPlayersBattleRoyalMode", _maxPlayersBattleRoyalMode, {.min = 1, .max = 255});
        v.Field("_maxPlayerPracticeMode", _maxPlayerPracticeMode, {.min = 1, .max = 255});
        v.Field("_maxPlayersFightingMode", _maxPlayersFightingMode, {.min = 1, .max = 255});
    }

private:
    std::string _connectionMessage;
    std::string _joinMessage;
    std::string _joiningCode;   // the code being joined, as the player sees it
    bool _joiningAnnounced = false;  // a room heard on the network is being joined
    bool _reconnectForName = false;  // disconnected to say Hello under a new nickname
    std::string _leaveMessage;
    // The menu is loaded (or on its way) and no room was joined since: leaving a room, its
    // LeaveRoom events and the return to the matchmaking server all ask for the menu, and
    // only the first of them loads it.
    bool _menuIsFresh = false;
    std::string _firstScene;  // the scene that holds this manager; it has no music of its own
    int _sceneLoadedListener = -1;

    void CheckRoom();
    void StartLoadingScene(const std::string& sceneName);
    void ReturnToMenu();
    void OnSceneLoaded(const std::string& sceneName);
    std::string LostConnectionMessage(Engine::DisconnectCause cause) const;
    std::string LeftMessage(const Engine::NetPlayer& leaver) const;
    Engine::RoomClient& Client() const;
};
