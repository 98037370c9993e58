#include "game/match/MatchStarter.h"

#include <cctype>

#include "game/core/GameEvents.h"
#include "game/feedback/SoundEffects.h"
#include "game/match/IGameManager.h"
#include "game/match/PvpManager.h"
#include "game/player/PlayerIdentity.h"
#include "modules/event_manager/EventManager.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/EventLog.h"
#include "platform/runtime/Runtime.h"
#include "platform/tween/TransformTweens.h"
#include "platform/tween/TweenRunner.h"

using namespace Engine;

void MatchStarter::VisitFields(FieldVisitor& v) {
    v.Field("canvasGroup", canvasGroup);
    v.Field("textComponent", textComponent);
    v.Field("colorText", colorText);
    v.Field("timer", timer, {.min = -600, .max = 600});
    v.Field("initialSentence", initialSentence);
}

void MatchStarter::Start() {
    if (Text* line = colorText.Get()) line->SetText(ColorLine(GetRuntime().Static<RoomClient>().LocalActor()));
    StartRoutine(Countdown());
}

std::string MatchStarter::ColorLine(int localActor) {
    std::string name = ColorNameOfActor(localActor > 0 ? localActor : 1);
    // A palette name reads as a word in the sentence ("yellow"); "Player 7" keeps its capital.
    if (name.find(' ') == std::string::npos)
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return "You are " + name;
}

Routine MatchStarter::Countdown() {
    int i = timer;
    for (;;) {
        Show(i > 0 ? std::to_string(i) : initialSentence);
        Game::Feedback::PlayCue(GetRuntime(), i > 0 ? Game::Feedback::Cue::CountdownStep : Game::Feedback::Cue::CountdownGo);
        co_await WaitForSeconds{STEP_SECONDS};
        if (i <= 0) break;
        --i;
    }
    StartAllGameManagers();
    FadeOut();
}

void MatchStarter::Show(const std::string& text) {
    Text* shown = textComponent.Get();
    if (!shown) return;
    shown->SetText(text);
    PunchScale(shown->GetTransform(), PUNCH_SCALE, PUNCH_DURATION, PUNCH_VIBRATO, PUNCH_ELASTICITY);
}

void MatchStarter::FadeOut() {
    CanvasGroup* group = canvasGroup.Get();
    if (!group) return;
    GetRuntime().Static<TweenRunner>()
        .To<float>([group] { return group->GetAlpha(); }, [group](float a) { group->SetAlpha(a); }, 0.0f, FADE_DURATION)
        .SetTarget(TweenId(group));
}

// Static, so it takes the current runtime instead of a component's own. The player count in the
// log line is 0 when the scene has no PvpManager.
void MatchStarter::StartAllGameManagers() {
    Runtime& rt = CurrentRuntime();
    for (IGameManager* manager : rt.FindObjectsOfType<IGameManager>()) manager->StartGame();
    QEventManager::EventManager::Instance().Raise(MatchStarted());
    if (EventLog* log = rt.FindStatic<EventLog>()) {
        PvpManager* pvp = PvpManager::Instance();
        log->Emit("match_started", {{"scene", rt.ActiveScene().name}, {"players", pvp ? pvp->PlayerList().size() : 0}});
    }
}
