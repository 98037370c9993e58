#pragma once
// A one-line text field: a press on it takes the keyboard; typed text is appended (control
// characters dropped, at most characterLimit bytes, never a character cut in two), Backspace
// removes the last character and Return submits and ends the focus. The text shows in its text
// graphic, with a caret while focused; the placeholder graphic shows while it is empty and not
// focused. Its owner reads GetText() when notified (onSubmit, onValueChanged).

#include <string>

#include "platform/ui/Selectable.h"
#include "platform/ui/UiEvent.h"

namespace Engine {

class Text;

class TextField : public Selectable {
public:
    static constexpr int DEFAULT_CHARACTER_LIMIT = 64;
    static constexpr const char* CARET = "|";

    TextField() : m_onValueChanged(this), m_onSubmit(this) {}

    const std::string& GetText() const { return m_text; }
    // Sets the text as it is (code may show anything), without notifying.
    void SetTextWithoutNotify(std::string text);
    int GetCharacterLimit() const { return m_characterLimit; }
    void SetCharacterLimit(int bytes) { m_characterLimit = bytes; }
    bool IsFocused() const;
    // The graphic that shows the text and the one shown while it is empty (either may be null).
    void SetGraphics(Text* text, Text* placeholder);

    UiEvent<>& OnValueChanged() { return m_onValueChanged; }
    UiEvent<>& OnSubmit() { return m_onSubmit; }

    bool TakesFocus() const override { return true; }
    void OnTyped(const std::string& text, int backspaces, bool submitted) override;
    void OnFocusLost() override { Refresh(); }
    void OnEnable() override;
    void Update() override;
    void VisitFields(FieldVisitor& v);

private:
    // Appends what fits of `typed`; whether anything was added.
    bool Append(const std::string& typed);
    bool RemoveLastCharacter();
    void Refresh();

    std::string m_text;
    int m_characterLimit = DEFAULT_CHARACTER_LIMIT;
    Ref<Text> m_textComponent;
    Ref<Text> m_placeholder;
    bool m_shownFocused = false;
    UiEvent<> m_onValueChanged;
    UiEvent<> m_onSubmit;
};

}  // namespace Engine
