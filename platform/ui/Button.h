#pragma once
// A button: pressing and releasing the pointer on it (it being the topmost element there)
// runs its click notification, when it is active, enabled and interactable.

#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace Engine {

class Button : public Selectable {
public:
    Button() : m_onClick(this) {}

    UiEvent<>& OnClick() { return m_onClick; }

    // Clicks from code (tests, tools, keyboard): the same conditions as a pointer click.
    // Returns whether the click notification ran.
    bool Click();

    void OnPointerClick() override { Click(); }
    void VisitFields(FieldVisitor& v) {
        VisitSelectableFields(v);
        v.Field("onClick", m_onClick);
    }

private:
    UiEvent<> m_onClick;
};

}  // namespace Engine
