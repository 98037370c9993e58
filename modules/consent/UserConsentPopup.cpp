/*
 * Ties the popup's three buttons to its answers for as long as it is enabled. OnDisable must
 * remove the same receiver and method pairs that OnEnable added, so a new button needs a line in
 * both. A button that is not set is skipped.
 */
#include "modules/consent/UserConsentPopup.h"

#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace QModules::UserConsent {

void UserConsentPopup::OnEnable() {
    if (auto* button = m_acceptButton.Get()) button->OnClick().AddListener(this, &UserConsentPopup::Accept);
    if (auto* button = m_denyButton.Get()) button->OnClick().AddListener(this, &UserConsentPopup::Deny);
    if (auto* button = m_closeButton.Get()) button->OnClick().AddListener(this, &UserConsentPopup::Cancel);
}

void UserConsentPopup::OnDisable() {
    if (auto* button = m_acceptButton.Get()) button->OnClick().RemoveListener(this, &UserConsentPopup::Accept);
    if (auto* button = m_denyButton.Get()) button->OnClick().RemoveListener(this, &UserConsentPopup::Deny);
    if (auto* button = m_closeButton.Get()) button->OnClick().RemoveListener(this, &UserConsentPopup::Cancel);
}

// The strings are the fields' names in stored content, so renaming one cuts off files that use the
// old name.
void UserConsentPopup::VisitFields(Engine::FieldVisitor& v) {
    v.Field("questionText", m_questionText);
    v.Field("acceptButton", m_acceptButton);
    v.Field("denyButton", m_denyButton);
    v.Field("closeButton", m_closeButton);
}

}  // namespace QModules::UserConsent
