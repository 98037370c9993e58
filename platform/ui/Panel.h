#pragma once
// A backdrop that holds other elements: an image with a translucent default colour, shown
// and hidden as a whole through its object's activation.

#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"

namespace Engine {

class Panel : public Image {
public:
    static constexpr Color DEFAULT_COLOR{1, 1, 1, 100.0f / 255.0f};

    Panel() { m_color = DEFAULT_COLOR; }

    void Show() { GetGameObject().SetActive(true); }
    void Hide() { GetGameObject().SetActive(false); }
    bool IsShown() const { return GetGameObject().IsActiveInHierarchy(); }
};

}  // namespace Engine
