#pragma once
// The consent module's analytics record. It stores nothing of its own; it adds the consent
// user properties to every analytics event.

#include "modules/consent/AModuleAnalyticsUserData.h"

namespace QModules::UserConsent {

class UserConsentUserData : public AModuleAnalyticsUserData {
public:
    // "ads_personalized", "user_consent_module_version", "isLAT" (the tracking permission itself).
    void Populate(Engine::ValueDictionary& dictionary) override;
};

}  // namespace QModules::UserConsent
