#include "game/hud/MatchLeaveControl.h"

#include "game/hud/UIManager.h"
#include "modules/event_manager/EventManager.h"
#include "platform/input/Input.h"
#include "platform/runtime/Log.h"

using QEventManager::EventManager;

void MatchLeaveControl::Awake() {
    if (Engine::Button* button = _leaveButton.Get()) button->OnClick().AddListener(this, &MatchLeaveControl::Leave);
    else Engine::Debug::LogWarning("MatchLeaveControl has no _leaveButton: only Escape leaves the match", this);
}

void MatchLeaveControl::OnDestroy() {
    if (Engine::Button* button = _leaveButton.Get()) button->OnClick().RemoveListener(this, &MatchLeaveControl::Leave);
}

void MatchLeaveControl::OnEnable() {
    EventManager::Instance().AddListener(EventManager::Delegate<&MatchLeaveControl::OnGameEnded>(this));
}

void MatchLeaveControl::OnDisable() {
    EventManager::Instance().RemoveListener(EventManager::Delegate<&MatchLeaveControl::OnGameEnded>(this));
}

void MatchLeaveControl::Update() {
    Engine::Input* input = GetRuntime().FindStatic<Engine::Input>();
    if (input && input->GetKeyDown(Engine::Key::Escape)) Leave();
}

void MatchLeaveControl::OnGameEnded(const GameEnded&) {
    if (Engine::Button* button = _leaveButton.Get()) button->GetGameObject().SetActive(false);
}

// A second press while the leave is under way changes nothing: the HUD asks the room only once.
void MatchLeaveControl::Leave() {
    UIManager* hud = UIManager::Instance();
    if (!hud) {
        Engine::Debug::LogWarning("MatchLeaveControl found no UIManager: cannot leave the match", this);
        return;
    }
    hud->OnGameBackToMenuButtonClicked();
}
