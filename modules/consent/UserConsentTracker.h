#pragma once
// The consent module's analytics tracker: the personalised-ads popup's events, and the consent
// record whose properties go with every event. List the asset among the analytics settings'
// trackers and reference it from the consent settings.

#include <string>
#include <string_view>

#include "modules/consent/AModuleAnalyticsTracker.h"
#include "modules/consent/UserConsentUserData.h"

namespace QModules::UserConsent {

class UserConsentTracker : public AModuleAnalyticsTracker<UserConsentUserData> {
public:
    static constexpr std::string_view MODULE_NAME = "UserConsent_Analytics_UserData";

    std::string moduleName() const override { return std::string(MODULE_NAME); }

    // Before the personalised-ads popup is created.
    void OnAdsPersonalizationPopupShown();
    // After the popup has closed: "accept", "deny" or "cancel".
    void OnAdsPersonalizationButtonPressed(std::string_view button);
};

}  // namespace QModules::UserConsent
