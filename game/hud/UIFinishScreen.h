#pragma once
// The win or the lose screen: it comes up in two timed stages, first its background, then
// everything else on it (texts, buttons).

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/GameObject.h"

namespace Game::Scripts {

class UIFinishScreen : public Engine::Behaviour {
public:
    // True shows the screen and starts the staged appearance; false leaves it as it is.
    void Activate(bool isOn);

    void OnDestroy() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Ref<Engine::GameObject> _background;
    Engine::Ref<Engine::GameObject> _otherObjectsOnScreen;
    float _backgroundAppearDelay = 0.1f;   // s, before the background
    float _otherObjectsAppearDelay = 2.0f; // s, between the background and the rest
};

}  // namespace Game::Scripts
