#include "platform/ui/Button.h"

#include "platform/runtime/GameObject.h"

namespace Engine {

bool Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return false;
    // A listener may destroy the button (leaving a scene); the event lives until the frame ends.
    m_onClick.Invoke();
    return true;
}

}  // namespace Engine
