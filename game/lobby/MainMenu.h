#pragma once
// The menu screen: one button per game mode, a waiting panel while matchmaking runs, the
// participant counter, a back button while in a room, and the host's start button. The
// matchmaking itself belongs to NetworkManager; the menu sets the mode, asks for a room and
// follows the manager's two notifications. Buttons bind the operations by name in the scene.

#include "platform/assets/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiEvent.h"

class MainMenu : public Engine::Behaviour, public Engine::UiCallTarget {
public:
    Engine::Ref<Engine::GameObject> waitingPanel;
    Engine::Ref<Engine::Button> backButton;
    Engine::Ref<Engine::GameObject> _startMultiplayerButton;
    Engine::Ref<Engine::Text> _playerCountText;

    void GoPvpMode();
    void GoFightingMode();
    void GoBattleRoyalMode();
    void GoPracticeMode();
    void QuickStart();
    void LeaveRoom();
    void OnCanStartMultiplayer();
    void UpdatePlayersText();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    bool InvokeUiCall(const std::string& method, const std::string& argument) override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    void BackToMenu();
    void GoMode(int mode, int capacity);
};
