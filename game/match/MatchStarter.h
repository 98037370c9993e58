#pragma once
// The countdown overlay that opens every match scene: counts whole seconds down on a text,
// shows a closing line, then starts every match manager of the scene and fades the overlay
// out. Each participant runs its own countdown from its own scene load.

#include <string>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"

class MatchStarter : public Engine::Behaviour {
public:
    static constexpr Engine::Vec3 PUNCH_SCALE{1.5f, 1.5f, 1.5f};
    static constexpr float PUNCH_DURATION = 0.3f;  // seconds
    static constexpr int PUNCH_VIBRATO = 10;
    static constexpr float PUNCH_ELASTICITY = 1;
    static constexpr float STEP_SECONDS = 1;  // game time per number and for the closing line
    static constexpr float FADE_DURATION = 0.1f;  // seconds

    Engine::Ref<Engine::CanvasGroup> canvasGroup;  // the overlay as a whole
    Engine::Ref<Engine::Text> textComponent;       // shows the count
    Engine::Ref<Engine::Text> colorText;           // under the count: "You are yellow" (optional)
    int32_t timer = 5;                             // seconds to count down from
    std::string initialSentence = "Catch the ball!";

    // Calls StartGame() of every component on an active object that implements IGameManager,
    // in the engine's component order, raises MatchStarted and writes the "match_started" event line.
    static void StartAllGameManagers();

    // The line naming the local participant's colour ("You are yellow"); offline, before any
    // room gives an actor number, actor 1's, whose figure a scene run plays.
    static std::string ColorLine(int localActor);

    void Start() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Routine Countdown();
    void Show(const std::string& text);
    void FadeOut();
};
