#pragma once
// Permission to show personalised ads. Allowed until the user denies it; its popup is shown
// whenever asked, and reported to the consent tracker.

#include "modules/consent/AConsentArea.h"

namespace QModules::UserConsent {

class PersonalizedAds : public AConsentArea {
public:
    explicit PersonalizedAds(UserConsentSettings& settings);

    std::string_view logName() const override { return "Personalized Ads"; }
    std::string_view storeKey() const override { return "ALLOW_PERSONALIZED_ADS_1"; }
    bool defaultConsent() const override { return true; }
    Engine::Task<void> ShowPopupAsync() override;
};

}  // namespace QModules::UserConsent
