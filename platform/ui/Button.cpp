#include "platform/ui/Button.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

bool Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return false;
    // A listener may destroy the button (leaving a scene); the event lives until the frame ends.
    UiSystem& ui = GetRuntime().Static<UiSystem>();
    m_onClick.Invoke();
    ui.ButtonClicked.Invoke();
    return true;
}

}  // namespace Engine
