#include "game/lobby/MainMenu.h"

#include <cctype>

#include <fmt/format.h>

#include "game/lobby/BotSeats.h"
#include "game/lobby/LanGames.h"
#include "game/lobby/Nickname.h"
#include "game/lobby/NetworkManager.h"
#include "game/player/PlayerIdentity.h"
#include "game/player/VisualSettings.h"
#include "platform/net/RoomClient.h"

namespace {
using Mode = NetworkManager::GameMode;
const char* ModeTitle(Mode mode) { return NetworkManager::ModeTitle(mode); }
}  // namespace

void MainMenu::VisitFields(Engine::FieldVisitor& v) {
    v.Field("waitingPanel", waitingPanel);
    v.Field("backButton", backButton);
    v.Field("_startMultiplayerButton", _startMultiplayerButton);
    v.Field("_playerCountText", _playerCountText);
    v.Field("_modeButtons", _modeButtons);
    v.Field("_waitingText", _waitingText);
    v.Field("_messageText", _messageText);
    v.Field("_youText", _youText);
    v.Field("_playWithBotsButton", _playWithBotsButton);
    v.Field("_addBotButton", _addBotButton);
    v.Field("_botSettings", _botSettings);
    v.Field("_nicknameField", _nicknameField);
    v.Field("_codeField", _codeField);
    v.Field("_playersText", _playersText);
    v.Field("_lanGameButtons", _lanGameButtons);
    v.Field("_openToNetworkText", _openToNetworkText);
}

void MainMenu::Awake() {
    if (backButton) {
        backButton->GetGameObject().SetActive(false);
        backButton->OnClick().AddListener(this, &MainMenu::BackToMenu);
    }
    NetworkManager* network = NetworkManager::Instance();
    if (!network) {
        Engine::Debug::LogWarning("The menu found no NetworkManager: matchmaking is unavailable", this);
        return;
    }
    network->OnCanStartMultiplayer.Add<&MainMenu::OnCanStartMultiplayer>(this);
    network->OnPlayerJoined.Add<&MainMenu::UpdatePlayersText>(this);
    network->OnJoinFailed.Add<&MainMenu::OnJoinFailed>(this);
}

void MainMenu::Start() {
    if (_playerCountText) _playerCountText->GetGameObject().SetActive(false);
    NetworkManager* network = NetworkManager::Instance();
    std::string message = network ? network->ConnectionMessage() : std::string();
    if (message.empty() && network) message = network->LeaveMessage();
    ShowConnectionMessage(message);
    UpdateYourColour(0);
    if (_nicknameField) _nicknameField->SetTextWithoutNotify(GetRuntime().Static<Engine::RoomClient>().NickName);
}

void MainMenu::ShowConnectionMessage(const std::string& message) {
    if (!_messageText) return;
    _messageText->SetText(message);
    _messageText->GetGameObject().SetActive(!message.empty());
}

void MainMenu::Update() {
    Engine::RoomClient& client = GetRuntime().Static<Engine::RoomClient>();
    // A mode can be chosen only at the matchmaking server: not while connecting, looking for
    // a room or waiting in one.
    bool canChoose = client.GetState() == Engine::RoomClient::State::ConnectedToMaster;
    for (auto& button : _modeButtons)
        if (button) button->SetInteractable(canChoose);
    // A name is said when connecting: it changes only at the matchmaking server, not in a room.
    if (_nicknameField) _nicknameField->SetInteractable(canChoose);
    if (_codeField) _codeField->SetInteractable(canChoose);
    UpdateBotSeats();
    // Leaving counts as in the room until the server answers, but there is nothing left to leave.
    bool inRoom = client.GetState() == Engine::RoomClient::State::InRoom;
    // A room joined other than by this menu's buttons (the command line's --join, --private or
    // --join-lan) is waited in here all the same.
    if (inRoom && waitingPanel && !waitingPanel->IsActiveSelf()) {
        ShowWaiting("");
        _titleAwaitsRoom = true;
    }
    UpdateBackButton(inRoom);
    UpdateYourColour(inRoom ? client.LocalActor() : 0);
    UpdatePlayersList(inRoom);
    UpdateWaitingTitle();
    UpdateLanGames(canChoose);
}

// The list follows what is heard; a button per game, in the order they were first heard.
void MainMenu::UpdateLanGames(bool canChoose) {
    LanGames& lan = GetRuntime().Static<LanGames>();
    if (_openToNetworkText) {
        bool open = lan.isOpenToNetwork && lan.isOpenToNetwork();
        const char* line = open ? "Open to my network: on" : "Open to my network: off";
        if (_openToNetworkText->GetText() != line) _openToNetworkText->SetText(line);
    }
    if (_lanGameButtons.empty()) return;
    lan.Poll();
    const auto& games = lan.Games();
    for (size_t i = 0; i < _lanGameButtons.size(); ++i) {
        Engine::Button* button = _lanGameButtons[i].Get();
        if (!button) continue;
        bool shown = i < games.size();
        if (button->GetGameObject().IsActiveSelf() != shown) button->GetGameObject().SetActive(shown);
        if (!shown) continue;
        button->SetInteractable(canChoose);
        if (Engine::Text* label = button->GetGameObject().GetComponentInChildren<Engine::Text>()) {
            std::string line = LanGames::Line(games[i]);
            if (label->GetText() != line) label->SetText(line);
        }
    }
}

void MainMenu::ToggleOpenToNetwork() {
    LanGames& lan = GetRuntime().Static<LanGames>();
    if (!lan.openToNetwork || !lan.isOpenToNetwork) return;
    ShowConnectionMessage(lan.openToNetwork(!lan.isOpenToNetwork()));
}

void MainMenu::JoinLanGame(const std::string& index) {
    if (index.empty() || index.size() > 2 || index.find_first_not_of("0123456789") != std::string::npos) {
        Engine::Debug::LogWarning(fmt::format("The menu's network game button names no place in the list: '{}'", index), this);
        return;
    }
    if (!GetRuntime().Static<LanGames>().Join(size_t(std::stoi(index)))) return;
    ShowWaiting("Joining a game on your network");
    _titleAwaitsRoom = true;
}

// Who is in the room, in order of arrival, this participant marked.
void MainMenu::UpdatePlayersList(bool inRoom) {
    if (!_playersText) return;
    std::string list;
    Engine::RoomClient& client = GetRuntime().Static<Engine::RoomClient>();
    if (const Engine::NetRoomInfo* room = inRoom ? client.CurrentRoom() : nullptr) {
        for (const Engine::NetPlayer& p : room->Players) {
            if (p.IsInactive) continue;
            if (!list.empty()) list += ", ";
            list += PlayerNameOfActor(GetRuntime(), p.ActorNumber);
            if (p.ActorNumber == client.LocalActor()) list += " (you)";
        }
    }
    if (_playersText->GetText() != list) _playersText->SetText(list);
    if (_playersText->GetGameObject().IsActiveSelf() == list.empty()) _playersText->GetGameObject().SetActive(!list.empty());
}

// A private room's code is what the host hands out: the waiting title shows it, and a joiner
// learns the room's mode only once in.
void MainMenu::UpdateWaitingTitle() {
    NetworkManager* network = NetworkManager::Instance();
    if (!_waitingText || !network) return;
    Engine::RoomClient& client = GetRuntime().Static<Engine::RoomClient>();
    if (_titleAwaitsRoom && client.InRoom()) {
        // Joined from the network list: the room's mode is the host's, not known here.
        _titleAwaitsRoom = false;
        const Engine::NetRoomInfo* room = client.CurrentRoom();
        Mode mode = network->currentGameMode;
        std::string host = room ? PlayerNameOfActor(GetRuntime(), room->MasterClientId) : std::string();
        if (network->RoomCode().empty())
            _waitingText->SetText(mode != Mode::None ? fmt::format("{} \u2014 waiting for players", ModeTitle(mode))
                                                     : fmt::format("{}'s room \u2014 waiting for players", host));
    }
    std::string code = network->RoomCode();
    if (code == _shownTitleCode) return;
    _shownTitleCode = code;
    if (code.empty()) return;
    _waitingText->SetText(fmt::format("{} \u2014 code {}", ModeTitle(network->currentGameMode), code));
}

void MainMenu::UpdateBackButton(bool inRoom) {
    if (!backButton) return;
    if (!inRoom) {
        // Whatever left the room under this menu, there is nothing to go back from now.
        if (backButton->GetGameObject().IsActiveSelf()) backButton->GetGameObject().SetActive(false);
        return;
    }
    if (!backButton->IsActiveAndEnabled()) {
        backButton->GetGameObject().SetActive(true);
        backButton->SetEnabled(true);
    }
}

// Colours follow actor numbers, so the figure to come wears the colour named here.
void MainMenu::UpdateYourColour(int actor) {
    if (!_youText || actor == _shownActor) return;
    _shownActor = actor;
    _youText->GetGameObject().SetActive(actor > 0);
    if (actor <= 0) return;
    std::string name = ColorNameOfActor(actor);
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    _youText->SetText(fmt::format("You are {}", name));
    _youText->SetColor(VisualSettings::Instance().GetColor(actor - 1));
}

// Bots are the host's to ask for, while its room has seats they may take.
void MainMenu::UpdateBotSeats() {
    Engine::Runtime& rt = GetRuntime();
    Engine::RoomClient& client = rt.Static<Engine::RoomClient>();
    if (!client.InRoom()) {
        _inRoomSince = -1;
        _seatsFilled = false;
    } else if (_inRoomSince < 0) {
        _inRoomSince = rt.Time().time;
    }
    BotSeats* bots = rt.FindStatic<BotSeats>();
    bool canAsk = client.IsMasterClient() && bots && bots->FreeSeats() > 0;
    for (auto* button : {_playWithBotsButton.Get(), _addBotButton.Get()})
        if (button && button->IsActiveSelf() != canAsk) button->SetActive(canAsk);
    if (!canAsk || _seatsFilled || !_botSettings || !_botSettings->FillEmptySeats) return;
    if (rt.Time().time - _inRoomSince < _botSettings->FillAfterSeconds) return;
    _seatsFilled = true;
    bots->Fill();
}

void MainMenu::PlayWithBots() {
    if (BotSeats* bots = GetRuntime().FindStatic<BotSeats>()) bots->Fill();
}

void MainMenu::AddBot() {
    if (BotSeats* bots = GetRuntime().FindStatic<BotSeats>()) bots->Ask(1);
}

void MainMenu::OnDestroy() {
    if (backButton) backButton->OnClick().RemoveAllListeners();
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->OnCanStartMultiplayer.Remove<&MainMenu::OnCanStartMultiplayer>(this);
        network->OnPlayerJoined.Remove<&MainMenu::UpdatePlayersText>(this);
        network->OnJoinFailed.Remove<&MainMenu::OnJoinFailed>(this);
    }
}

void MainMenu::ShowWaiting(const std::string& title) {
    if (waitingPanel) waitingPanel->SetActive(true);
    if (_waitingText) _waitingText->SetText(title);
    _shownTitleCode.clear();
    ShowConnectionMessage({});
}

void MainMenu::GoMode(int mode, int capacity) {
    ShowWaiting(fmt::format("{} \u2014 waiting for players", ModeTitle(Mode(mode))));
    NetworkManager* network = NetworkManager::Instance();
    if (!network) return;
    network->currentGameMode = Mode(mode);
    network->JoinRandomRoom(uint8_t(capacity));
}

void MainMenu::GoPvpMode() {
    // The capacity comes from the network manager, so without one the button does nothing, not
    // even show the waiting panel.
    if (auto* n = NetworkManager::Instance()) GoMode(int(Mode::PVP), n->_maxPlayersPvpMode);
}
void MainMenu::GoFightingMode() {
    if (auto* n = NetworkManager::Instance()) GoMode(int(Mode::FIGHTING), n->_maxPlayersFightingMode);
}
void MainMenu::GoBattleRoyalMode() {
    if (auto* n = NetworkManager::Instance()) GoMode(int(Mode::BATTLEROYALE), n->_maxPlayersBattleRoyalMode);
}
void MainMenu::GoPracticeMode() {
    if (auto* n = NetworkManager::Instance()) GoMode(int(Mode::PRACTICE), n->_maxPlayerPracticeMode);
}

void MainMenu::SetNickname() {
    NetworkManager* network = NetworkManager::Instance();
    if (!_nicknameField || !network) return;
    NicknameCheck check = Nickname::Check(_nicknameField->GetText());
    ShowConnectionMessage(check.reason);
    if (!check.Accepted()) {
        // The field shows the name still in use, the line why the typed one is not.
        _nicknameField->SetTextWithoutNotify(GetRuntime().Static<Engine::RoomClient>().NickName);
        return;
    }
    _nicknameField->SetTextWithoutNotify(check.name);
    network->SetNickname(check.name);
}

void MainMenu::PrivateRoom(const std::string& mode) {
    NetworkManager* network = NetworkManager::Instance();
    Mode chosen = NetworkManager::ModeByName(mode);
    if (!network || chosen == Mode::None) {
        Engine::Debug::LogWarning(fmt::format("The menu's private room names no mode: '{}'", mode), this);
        return;
    }
    if (GetRuntime().Static<Engine::RoomClient>().GetState() != Engine::RoomClient::State::ConnectedToMaster) return;
    ShowWaiting(fmt::format("{} \u2014 making a private room", ModeTitle(chosen)));
    network->CreatePrivateRoom(chosen);
}

void MainMenu::JoinWithCode() {
    NetworkManager* network = NetworkManager::Instance();
    if (!_codeField || !network) return;
    if (GetRuntime().Static<Engine::RoomClient>().GetState() != Engine::RoomClient::State::ConnectedToMaster) return;
    std::string typed = _codeField->GetText();
    if (!network->JoinWithCode(typed)) return;  // OnJoinFailed said why
    ShowWaiting("Joining a private room");
}

// The waiting panel was shown for a room that did not come; the mode buttons are back.
void MainMenu::OnJoinFailed() {
    NetworkManager* network = NetworkManager::Instance();
    _titleAwaitsRoom = false;
    if (waitingPanel && !GetRuntime().Static<Engine::RoomClient>().InRoom()) waitingPanel->SetActive(false);
    ShowConnectionMessage(network ? network->JoinMessage() : std::string());
}

void MainMenu::QuickStart() {
    if (auto* n = NetworkManager::Instance()) n->StartGameWithCurrentMode();
}

void MainMenu::LeaveRoom() {
    Engine::RoomClient& client = GetRuntime().Static<Engine::RoomClient>();
    if (client.IsConnected() && client.InRoom()) client.LeaveRoom();
}

void MainMenu::BackToMenu() { GetRuntime().Static<Engine::RoomClient>().LeaveRoom(); }

void MainMenu::OnCanStartMultiplayer() {
    if (_startMultiplayerButton) _startMultiplayerButton->SetActive(true);
}

void MainMenu::UpdatePlayersText() {
    if (!_playerCountText) return;
    _playerCountText->GetGameObject().SetActive(true);
    // Outside a room there is nothing to count, and the text reads 0 / 0.
    const Engine::NetRoomInfo* room = GetRuntime().Static<Engine::RoomClient>().CurrentRoom();
    int count = room ? room->PlayerCount : 0;
    int capacity = room ? room->MaxPlayers : 0;
    _playerCountText->SetText(fmt::format("{} / {}", count, capacity));
}

bool MainMenu::InvokeUiCall(const std::string& method, const std::string& argument) {
    if (method == "PrivateRoom") {
        PrivateRoom(argument);
        return true;
    }
    if (method == "JoinLanGame") {
        JoinLanGame(argument);
        return true;
    }
    static const std::pair<const char*, void (MainMenu::*)()> CALLS[] = {
        {"GoPvpMode", &MainMenu::GoPvpMode},       {"GoFightingMode", &MainMenu::GoFightingMode},
        {"GoBattleRoyalMode", &MainMenu::GoBattleRoyalMode}, {"GoPracticeMode", &MainMenu::GoPracticeMode},
        {"QuickStart", &MainMenu::QuickStart},     {"LeaveRoom", &MainMenu::LeaveRoom},
        {"PlayWithBots", &MainMenu::PlayWithBots}, {"AddBot", &MainMenu::AddBot},
        {"SetNickname", &MainMenu::SetNickname},
        {"JoinWithCode", &MainMenu::JoinWithCode}, {"ToggleOpenToNetwork", &MainMenu::ToggleOpenToNetwork},
    };
    for (auto& [name, call] : CALLS) {
        if (method == name) {
            (this->*call)();
            return true;
        }
    }
    return false;
}
