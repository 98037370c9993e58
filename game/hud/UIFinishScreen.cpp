/*
 * Reveals the finish screen in two timed stages through a tween sequence, which carries this
 * component's id so that OnDestroy can cancel it.
 */
#include "game/hud/UIFinishScreen.h"

#include "platform/tween/TweenRunner.h"

namespace Game::Scripts {

namespace {
// The stage objects are held by reference, so a stage destroyed before its time is skipped.
std::function<void()> Show(Engine::Ref<Engine::GameObject> stage) {
    // The reference is captured by value because the callback runs long after Show has returned.
    return [stage] {
        if (Engine::GameObject* object = stage.Get()) object->SetActive(true);
    };
}
}  // namespace

void UIFinishScreen::VisitFields(Engine::FieldVisitor& v) {
    v.Field("_background", _background);
    v.Field("_otherObjectsOnScreen", _otherObjectsOnScreen);
    v.Field("_backgroundAppearDelay", _backgroundAppearDelay, {.min = 0, .max = 60});
    v.Field("_otherObjectsAppearDelay", _otherObjectsAppearDelay, {.min = 0, .max = 60});
}

void UIFinishScreen::Activate(bool isOn) {
    // False is ignored; it does not hide a screen already shown.
    if (!isOn) return;
    GetGameObject().SetActive(true);
    // The intervals add up: delays of 1 and 2 seconds show the background after 1 second and the
    // other objects after 3.
    GetRuntime().Static<Engine::TweenRunner>()
        .NewSequence()
        .AppendInterval(_backgroundAppearDelay)
        .AppendCallback(Show(_background))
        .AppendInterval(_otherObjectsAppearDelay)
        .AppendCallback(Show(_otherObjectsOnScreen))
        .SetId(Engine::TweenId(this));
}

void UIFinishScreen::OnDestroy() { GetRuntime().Static<Engine::TweenRunner>().Kill(Engine::TweenId(this)); }

}  // namespace Game::Scripts
