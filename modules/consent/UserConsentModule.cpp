#include "modules/consent/UserConsentModule.h"

#include <memory>

#include "modules/consent/GAID.h"
#include "modules/consent/LegalTerms.h"
#include "modules/consent/PersonalizedAds.h"
#include "modules/consent/UserConsentDebug.h"
#include "modules/consent/UserConsentSettings.h"
#include "platform/runtime/Runtime.h"

namespace QModules::UserConsent {

namespace {

// The module's one-time initialisation: runs when the runtime first creates this static.
struct UserConsentStatics {
    UserConsentStatics() {
        settings = UserConsentSettings::Load();
        if (!settings) {
            // Without its asset the module still remembers consents and supplies the identifier;
            // only its popups (and their analytics) are unavailable.
            UserConsentDebug::LogError("The settings asset \"User Consent/Settings\" is missing; popups cannot be shown");
            fallbackSettings = std::make_unique<UserConsentSettings>();
            settings = fallbackSettings.get();
        }
        legalTerms = std::make_unique<LegalTerms>(*settings);
        personalizedAds = std::make_unique<PersonalizedAds>(*settings);
        // This build stands in for the Android one: the platform's identifier request (on
        // desktop it reports that it is unsupported, which yields the invalid identifier).
        advertisingIdentifier = std::make_unique<GAID>();
    }

    UserConsentSettings* settings = nullptr;
    std::unique_ptr<UserConsentSettings> fallbackSettings;
    std::unique_ptr<LegalTerms> legalTerms;
    std::unique_ptr<PersonalizedAds> personalizedAds;
    std::unique_ptr<AAdvertisingIdentifier> advertisingIdentifier;
};

UserConsentStatics& Statics() { return Engine::CurrentRuntime().Static<UserConsentStatics>(); }

}  // namespace

void UserConsentModule::Initialize() { Statics(); }

LegalTerms& UserConsentModule::legalTerms() { return *Statics().legalTerms; }

PersonalizedAds& UserConsentModule::personalizedAds() { return *Statics().personalizedAds; }

AAdvertisingIdentifier& UserConsentModule::advertisingIdentifier() { return *Statics().advertisingIdentifier; }

}  // namespace QModules::UserConsent
