#include "game/lobby/MainMenu.h"

#include <cctype>

#include <fmt/format.h>

#include "game/lobby/BotSeats.h"
#include "game/lobby/NetworkManager.h"
#include "game/player/PlayerIdentity.h"
#include "game/player/VisualSettings.h"
#include "platform/net/RoomClient.h"

namespace {
using Mode = NetworkManager::GameMode;

// As the mode buttons name them.
const char* ModeTitle(Mode mode) {
    switch (mode) {
        case Mode::PVP: return "PvP";
        case Mode::BATTLEROYALE: return "Battle Royale";
        case Mode::PRACTICE: return "Practice";
        case Mode::FIGHTING: return "Fighting";
        case Mode::None: break;
    }
    return "";
}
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
    v.Field("_botSettings", _botSettings);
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
}

void MainMenu::Start() {
    if (_playerCountText) _playerCountText->GetGameObject().SetActive(false);
    NetworkManager* network = NetworkManager::Instance();
    std::string message = network ? network->ConnectionMessage() : std::string();
    if (message.empty() && network) message = network->LeaveMessage();
    ShowConnectionMessage(message);
    UpdateYourColour(0);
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
    UpdateBotSeats();
    // Leaving counts as in the room until the server answers, but there is nothing left to leave.
    bool inRoom = client.GetState() == Engine::RoomClient::State::InRoom;
    UpdateBackButton(inRoom);
    UpdateYourColour(inRoom ? client.LocalActor() : 0);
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
    if (_playWithBotsButton && _playWithBotsButton->IsActiveSelf() != canAsk) _playWithBotsButton->SetActive(canAsk);
    if (!canAsk || _seatsFilled || !_botSettings || !_botSettings->FillEmptySeats) return;
    if (rt.Time().time - _inRoomSince < _botSettings->FillAfterSeconds) return;
    _seatsFilled = true;
    bots->Fill();
}

void MainMenu::PlayWithBots() {
    if (BotSeats* bots = GetRuntime().FindStatic<BotSeats>()) bots->Fill();
}

void MainMenu::OnDestroy() {
    if (backButton) backButton->OnClick().RemoveAllListeners();
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->OnCanStartMultiplayer.Remove<&MainMenu::OnCanStartMultiplayer>(this);
        network->OnPlayerJoined.Remove<&MainMenu::UpdatePlayersText>(this);
    }
}

void MainMenu::GoMode(int mode, int capacity) {
    if (waitingPanel) waitingPanel->SetActive(true);
    if (_waitingText) _waitingText->SetText(fmt::format("{} \u2014 waiting for players", ModeTitle(Mode(mode))));
    ShowConnectionMessage({});
    NetworkManager* network = NetworkManager::Instance();
    if (!network) return;
    network->currentGameMode = Mode(mode);
    network->JoinRandomRoom(uint8_t(capacity));
}

void MainMenu::GoPvpMode() {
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
    const Engine::NetRoomInfo* room = GetRuntime().Static<Engine::RoomClient>().CurrentRoom();
    int count = room ? room->PlayerCount : 0;
    int capacity = room ? room->MaxPlayers : 0;
    _playerCountText->SetText(fmt::format("{} / {}", count, capacity));
}

bool MainMenu::InvokeUiCall(const std::string& method, const std::string& /*argument*/) {
    static const std::pair<const char*, void (MainMenu::*)()> CALLS[] = {
        {"GoPvpMode", &MainMenu::GoPvpMode},       {"GoFightingMode", &MainMenu::GoFightingMode},
        {"GoBattleRoyalMode", &MainMenu::GoBattleRoyalMode}, {"GoPracticeMode", &MainMenu::GoPracticeMode},
        {"QuickStart", &MainMenu::QuickStart},     {"LeaveRoom", &MainMenu::LeaveRoom},
        {"PlayWithBots", &MainMenu::PlayWithBots},
    };
    for (auto& [name, call] : CALLS) {
        if (method == name) {
            (this->*call)();
            return true;
        }
    }
    return false;
}
