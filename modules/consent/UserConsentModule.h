#pragma once
// The consent module's entry point: the legal-terms and personalised-ads areas and the
// advertising-identifier provider, created together on the first use of any of them. The
// module's statics live in the current runtime (one set per participant).

#include <string_view>

namespace QModules::UserConsent {

class AAdvertisingIdentifier;
class LegalTerms;
class PersonalizedAds;
class UserConsentSettings;

class UserConsentModule {
public:
    static constexpr std::string_view VERSION = "1.3.9";

    // Makes sure the one-time initialisation has run; does nothing else.
    static void Initialize();

    static LegalTerms& legalTerms();
    static PersonalizedAds& personalizedAds();
    static AAdvertisingIdentifier& advertisingIdentifier();
};

}  // namespace QModules::UserConsent
