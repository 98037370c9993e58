#pragma once
// Base of the elements the pointer operates (buttons, sliders): whether it responds, and the
// tint of its target graphic for the normal, pressed and disabled states. An element responds
// when it and every canvas group above it are interactable.

#include <string>

#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Math.h"
#include "platform/ui/Graphic.h"

namespace Engine {

class Selectable : public Behaviour {
public:
    static constexpr Color DEFAULT_PRESSED_COLOR{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1};
    static constexpr Color DEFAULT_DISABLED_COLOR{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 0.5f};

    bool GetInteractable() const { return m_interactable; }
    void SetInteractable(bool interactable) { m_interactable = interactable; }
    // Interactable itself and allowed by every canvas group above.
    bool IsInteractable() const;

    // The graphic tinted by the state; the object's own graphic unless one is set (none once
    // a set one is destroyed).
    Graphic* GetTargetGraphic() const;
    void SetTargetGraphic(Graphic* graphic) { m_targetGraphic.Reset(graphic); }

    // Whether the pointer went down on this element and is still held.
    bool IsPressed() const;
    // Sets the target graphic's tint for the current state; the toolkit calls it every frame.
    void RefreshTint();

    // Pointer events from the toolkit (screen pixels, origin lower-left).
    virtual void OnPointerDown(Vec2 /*position*/) {}
    virtual void OnPointerDrag(Vec2 /*position*/) {}
    virtual void OnPointerUp(Vec2 /*position*/) {}
    // Pressed and released on this element.
    virtual void OnPointerClick() {}
    // An element that takes the keyboard (a text field) keeps the focus from the press on it
    // until the pointer goes down elsewhere; while focused it gets each frame's typing.
    virtual bool TakesFocus() const { return false; }
    virtual void OnTyped(const std::string& /*text*/, int /*backspaces*/, bool /*submitted*/) {}
    virtual void OnFocusLost() {}

    void OnEnable() override;
    void OnDisable() override;

protected:
    void VisitSelectableFields(FieldVisitor& v);

    bool m_interactable = true;
    Ref<Graphic> m_targetGraphic;
    Color m_normalColor = Color::White();
    Color m_pressedColor = DEFAULT_PRESSED_COLOR;
    Color m_disabledColor = DEFAULT_DISABLED_COLOR;
};

}  // namespace Engine
