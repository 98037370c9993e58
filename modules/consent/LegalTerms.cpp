/*
 * Runs the base class's popup flow for the legal terms, but finishes at once when consent is
 * already given.
 */
#include "modules/consent/LegalTerms.h"

#include "modules/consent/UserConsentSettings.h"

namespace QModules::UserConsent {

LegalTerms::LegalTerms(UserConsentSettings& settings) : AConsentArea(settings, settings.legalTermsPopup()) {}

Engine::Task<void> LegalTerms::ShowPopupAsync() {
    if (consent()) co_return;
    co_await AConsentArea::ShowPopupAsync();
}

}  // namespace QModules::UserConsent
