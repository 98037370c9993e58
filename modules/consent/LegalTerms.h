#pragma once
// Acceptance of the terms of service and privacy policy. Its popup is only shown while the
// terms are not accepted; the store key carries the legal text's version.

#include "modules/consent/AConsentArea.h"

namespace QModules::UserConsent {

class LegalTerms : public AConsentArea {
public:
    static constexpr std::string_view LEGAL_TEXT_VERSION = "1";

    explicit LegalTerms(UserConsentSettings& settings);

    std::string_view logName() const override { return "Legal Terms"; }
    std::string_view storeKey() const override { return "TOS_AND_PP_1_ACCEPTED"; }
    bool defaultConsent() const override { return false; }
    Engine::Task<void> ShowPopupAsync() override;
};

}  // namespace QModules::UserConsent
