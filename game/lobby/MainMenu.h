#pragma once
// The menu screen: one button per game mode, a waiting panel while matchmaking runs, the
// participant counter, a back button while in a room, and the host's start button. The
// matchmaking itself belongs to NetworkManager; the menu sets the mode, asks for a room and
// follows the manager's two notifications. Buttons bind the operations by name in the scene.
// While the participant cannot choose a mode (connecting, matchmaking, in a room) the mode
// buttons are dimmed and ignore clicks; the waiting panel names the chosen mode and the
// participant's colour; a line on the canvas tells why the last connection ended, or who left
// the room and sent this participant back, until the next mode is chosen. The host of a room
// with free seats gets "Play with bots" (and the bot settings may fill the seats after a
// wait): bots take the seats and the full room starts as any full room does. Beside it, "Add
// a bot" brings one bot per press, for a host who wants some seats left to people or empty;
// such a room starts with the start button, or when full.
// The player's nickname is typed in a field (checked, kept, and said to the server); a private
// room of a mode gets a join code that the waiting panel shows, and a typed code joins that
// room; the waiting panel lists who is in the room.

#include <string>
#include <vector>

#include "game/lobby/BotSettings.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiEvent.h"

class MainMenu : public Engine::Behaviour, public Engine::UiCallTarget {
public:
    Engine::Ref<Engine::GameObject> waitingPanel;
    Engine::Ref<Engine::Button> backButton;
    Engine::Ref<Engine::GameObject> _startMultiplayerButton;
    Engine::Ref<Engine::Text> _playerCountText;
    std::vector<Engine::Ref<Engine::Button>> _modeButtons;
    Engine::Ref<Engine::Text> _waitingText;   // the waiting panel's title
    Engine::Ref<Engine::Text> _messageText;   // why the last connection or room ended
    Engine::Ref<Engine::Text> _youText;       // the waiting panel's "You are yellow"
    Engine::Ref<Engine::GameObject> _playWithBotsButton;  // the host's, while seats are free
    Engine::Ref<Engine::GameObject> _addBotButton;        // likewise
    BotSettings* _botSettings = nullptr;
    Engine::Ref<Engine::TextField> _nicknameField;
    Engine::Ref<Engine::TextField> _codeField;
    Engine::Ref<Engine::Text> _playersText;  // the waiting panel's list of who is in the room
    std::vector<Engine::Ref<Engine::Button>> _lanGameButtons;  // one per game heard on the network, in order
    Engine::Ref<Engine::Text> _openToNetworkText;  // the label of the "Open to my network" toggle

    void GoPvpMode();
    void GoFightingMode();
    void GoBattleRoyalMode();
    void GoPracticeMode();
    void QuickStart();
    void LeaveRoom();
    void OnCanStartMultiplayer();
    void UpdatePlayersText();
    // Bots take every free seat of this participant's room.
    void PlayWithBots();
    // One bot takes a free seat of this participant's room.
    void AddBot();
    // The nickname field's text becomes the nickname, or the message line says why not.
    void SetNickname();
    // A private room of the mode ("pvp", "royale", "fighting", "practice").
    void PrivateRoom(const std::string& mode);
    // The code field's room.
    void JoinWithCode();
    // The game heard on the network at that place of the list ("0", "1", ...).
    void JoinLanGame(const std::string& index);
    // This game's own server open to the network (announced there), or back to this machine.
    void ToggleOpenToNetwork();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    bool InvokeUiCall(const std::string& method, const std::string& argument) override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    void BackToMenu();
    void GoMode(int mode, int capacity);
    void ShowConnectionMessage(const std::string& message);
    void UpdateBackButton(bool inRoom);
    void UpdateYourColour(int actor);
    void UpdateBotSeats();
    void UpdatePlayersList(bool inRoom);
    void UpdateLanGames(bool canChoose);
    void UpdateWaitingTitle();
    void OnJoinFailed();
    void ShowWaiting(const std::string& title);

    float _inRoomSince = -1;  // game time this participant was first seen in a room; -1: not yet
    bool _seatsFilled = false;  // the settings' fill has run for this room
    int _shownActor = -1;       // whose colour _youText names; 0: hidden
    std::string _shownTitleCode;   // the code the waiting title shows
    bool _titleAwaitsRoom = false; // the title says "Joining ..." until the room is there
};
