/*
 * Reads the consent properties from the consent module at each call, so an event carries the
 * current values; the first access may trigger the module's one-time initialisation.
 */
#include "modules/consent/UserConsentUserData.h"

#include "modules/consent/AAdvertisingIdentifier.h"
#include "modules/consent/PersonalizedAds.h"
#include "modules/consent/UserConsentModule.h"

namespace QModules::UserConsent {

void UserConsentUserData::Populate(Engine::ValueDictionary& dictionary) {
    dictionary.Set("ads_personalized", UserConsentModule::personalizedAds().consent());
    dictionary.Set("user_consent_module_version", UserConsentModule::VERSION);
    dictionary.Set("isLAT", UserConsentModule::advertisingIdentifier().isTrackingAllowed());
}

}  // namespace QModules::UserConsent
