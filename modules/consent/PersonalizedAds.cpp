/*
 * Wraps the base class's popup flow in two analytics reports, one before the popup is shown and
 * one after it has closed with a result.
 */
#include "modules/consent/PersonalizedAds.h"

#include <algorithm>
#include <cctype>

#include "modules/consent/UserConsentSettings.h"
#include "modules/consent/UserConsentTracker.h"

namespace QModules::UserConsent {

PersonalizedAds::PersonalizedAds(UserConsentSettings& settings)
    : AConsentArea(settings, settings.personalizedAdsPopup()) {}

Engine::Task<void> PersonalizedAds::ShowPopupAsync() {
    // Settings without a tracker only lose the popup's analytics, not the popup.
    if (tracker) tracker->OnAdsPersonalizationPopupShown();
    EConsent result = co_await ShowPopupWithResult();
    // The button name is the result's text in lower case, so the event values follow the enum's
    // names: "ACCEPT" would be sent as "accept".
    std::string button = ToString(result);
    std::transform(button.begin(), button.end(), button.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (tracker) tracker->OnAdsPersonalizationButtonPressed(button);
}

}  // namespace QModules::UserConsent
