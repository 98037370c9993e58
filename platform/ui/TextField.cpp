#include "platform/ui/TextField.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

namespace {
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}
}  // namespace

void TextField::SetTextWithoutNotify(std::string text) {
    m_text = std::move(text);
    Refresh();
}

void TextField::SetGraphics(Text* text, Text* placeholder) {
    m_textComponent.Reset(text);
    m_placeholder.Reset(placeholder);
    Refresh();
}

bool TextField::IsFocused() const { return GetRuntime().Static<UiSystem>().FocusedSelectable() == this; }

void TextField::OnEnable() {
    Selectable::OnEnable();
    Refresh();
}

// The caret follows the focus, which the UI system moves without telling the field first.
void TextField::Update() {
    if (IsFocused() != m_shownFocused) Refresh();
}

void TextField::OnTyped(const std::string& text, int backspaces, bool submitted) {
    bool changed = false;
    for (int i = 0; i < backspaces; ++i) changed |= RemoveLastCharacter();
    changed |= Append(text);
    Refresh();
    if (changed) m_onValueChanged.Invoke();
    if (!submitted) return;
    GetRuntime().Static<UiSystem>().SetFocus(nullptr);
    Refresh();
    m_onSubmit.Invoke();
}

// Whole characters only: a sequence that is cut or broken is dropped with what follows it
// in this frame's typing, and so are control characters.
bool TextField::Append(const std::string& typed) {
    bool added = false;
    size_t limit = m_characterLimit > 0 ? size_t(m_characterLimit) : 0;
    for (size_t i = 0; i < typed.size();) {
        size_t length = SequenceLength(static_cast<unsigned char>(typed[i]));
        if (length == 0 || i + length > typed.size()) break;
        bool whole = true;
        for (size_t k = 1; k < length; ++k) whole &= IsContinuation(static_cast<unsigned char>(typed[i + k]));
        if (!whole) break;
        unsigned char lead = static_cast<unsigned char>(typed[i]);
        bool control = length == 1 && (lead < 0x20 || lead == 0x7F);
        if (!control) {
            if (limit && m_text.size() + length > limit) break;
            m_text.append(typed, i, length);
            added = true;
        }
        i += length;
    }
    return added;
}

bool TextField::RemoveLastCharacter() {
    if (m_text.empty()) return false;
    size_t end = m_text.size() - 1;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(m_text[end]))) --end;
    m_text.erase(end);
    return true;
}

void TextField::Refresh() {
    m_shownFocused = IsActiveAndEnabled() && IsFocused();
    if (Text* text = m_textComponent.Get()) text->SetText(m_shownFocused ? m_text + CARET : m_text);
    if (Text* placeholder = m_placeholder.Get())
        placeholder->GetGameObject().SetActive(m_text.empty() && !m_shownFocused);
}

void TextField::VisitFields(FieldVisitor& v) {
    VisitSelectableFields(v);
    v.Field("textComponent", m_textComponent);
    v.Field("placeholder", m_placeholder);
    v.Field("characterLimit", m_characterLimit, {.min = 0, .max = 4096});
    v.Field("text", m_text);
    v.Field("onValueChanged", m_onValueChanged);
    v.Field("onSubmit", m_onSubmit);
}

}  // namespace Engine
