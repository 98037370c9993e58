#pragma once
// The consent popup of this game: a question, an accept and a deny button, and a close control
// that dismisses it without an answer.

#include "modules/consent/AUserConsentPopup.h"
#include "platform/assets/FieldVisitor.h"
#include "platform/runtime/Object.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

namespace QModules::UserConsent {

class UserConsentPopup : public AUserConsentPopup {
public:
    Engine::Text* questionText() const { return m_questionText.Get(); }
    Engine::Button* acceptButton() const { return m_acceptButton.Get(); }
    Engine::Button* denyButton() const { return m_denyButton.Get(); }
    Engine::Button* closeButton() const { return m_closeButton.Get(); }

    void Accept() { Close(EConsent::ACCEPT); }
    void Deny() { Close(EConsent::DENY); }
    void Cancel() { Close(EConsent::CANCEL); }

    void OnEnable() override;
    void OnDisable() override;
    void VisitFields(Engine::FieldVisitor& v);

private:
    Engine::Ref<Engine::Text> m_questionText;
    Engine::Ref<Engine::Button> m_acceptButton;
    Engine::Ref<Engine::Button> m_denyButton;
    Engine::Ref<Engine::Button> m_closeButton;
};

}  // namespace QModules::UserConsent
