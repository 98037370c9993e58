/*
 * Builds the two analytics events of the personalised-ads popup and sends them to the Amplitude
 * endpoint. Both fill the same eventData, so each starts by clearing it.
 */
#include "modules/consent/UserConsentTracker.h"

#include <cstdint>

#include "modules/consent/AnalyticsEvents_UserConsent.h"

namespace QModules::UserConsent {

namespace {
constexpr std::string_view POPUP_NAME = "personalized_ads";
constexpr int32_t SCREEN_STAGE = 0;
}  // namespace

void UserConsentTracker::OnAdsPersonalizationPopupShown() {
    eventData.Clear();
    eventData.Add("name", POPUP_NAME);
    eventData.Add("screen_stage", SCREEN_STAGE);
    TrackEvent(AnalyticsEvents_UserConsent::POPUP_SCREEN_SHOWN, &eventData, Analytics::ETrackingEndpoint::AMPLITUDE);
}

void UserConsentTracker::OnAdsPersonalizationButtonPressed(std::string_view button) {
    // Without this, entries of the previous event would stay in the dictionary and mix with this
    // one's.
    eventData.Clear();
    eventData.Add("name", POPUP_NAME);
    eventData.Add("screen_stage", SCREEN_STAGE);
    eventData.Add("button", button);
    TrackEvent(AnalyticsEvents_UserConsent::POPUP_SCREEN_CLICKED, &eventData, Analytics::ETrackingEndpoint::AMPLITUDE);
}

}  // namespace QModules::UserConsent
