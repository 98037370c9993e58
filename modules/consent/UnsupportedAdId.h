#pragma once
// The provider of a platform without advertising identifiers: always INVALID, no tracking.

#include "modules/consent/AAdvertisingIdentifier.h"

namespace QModules::UserConsent {

class UnsupportedAdId : public AAdvertisingIdentifier {
public:
    bool isTrackingAllowed() override { return false; }
    Engine::Task<void> RequestTrackingAuthorizationAsync() override { return Engine::Task<void>::CompletedTask(); }

protected:
    Engine::Task<std::string> GetInternal() override { return Engine::Task<std::string>::FromResult(std::string(INVALID)); }
};

}  // namespace QModules::UserConsent
