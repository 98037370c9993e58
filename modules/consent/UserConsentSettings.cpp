/*
 * Finds the consent settings asset and maps its fields to their stored names.
 */
#include "modules/consent/UserConsentSettings.h"

#include "modules/consent/UserConsentTracker.h"
#include "platform/assets/Assets.h"
#include "platform/runtime/Runtime.h"

namespace QModules::UserConsent {

// The default text is in place before any field is read, so it also serves an instance made
// without an asset.
UserConsentSettings::UserConsentSettings()
    : m_nsUserTrackingUsageDescription(DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION) {}

UserConsentSettings* UserConsentSettings::Load() {
    // The path carries no "settings/" or ".json", since Assets::LoadSettings adds both.
    std::string path(PATH_IN_RESOURCES);
    path += "/";
    path += ASSET_NAME;
    return Engine::CurrentRuntime().Static<Engine::Assets>().LoadSettings<UserConsentSettings>(path);
}

void UserConsentSettings::VisitFields(Engine::FieldVisitor& v) {
    v.Field("m_canvas", m_canvas);
    v.Field("m_legalTermsPopup", m_legalTermsPopup);
    v.Field("m_personalizedAdsPopup", m_personalizedAdsPopup);
    v.Field("m_nsUserTrackingUsageDescription", m_nsUserTrackingUsageDescription);
    v.Field("m_tracker", m_tracker);
    // Files written before the field's rename still carry the old name.
    if (v.IsReading()) v.Field("m_forceLegalTermsPopup", forceLegalTermsPopup);
    // Visited after the old name, so the current name wins when a file holds both.
    v.Field("forceLegalTermsPopup", forceLegalTermsPopup);
}

}  // namespace QModules::UserConsent
