#pragma once
// The Android advertising identifier, asked of the engine's platform request. A device that
// limits ad tracking, a platform error or an unsupported platform all yield INVALID.

#include "modules/consent/AAdvertisingIdentifier.h"

namespace QModules::UserConsent {

class GAID : public AAdvertisingIdentifier {
public:
    bool isTrackingAllowed() override { return true; }
    Engine::Task<void> RequestTrackingAuthorizationAsync() override { return Engine::Task<void>::CompletedTask(); }

protected:
    Engine::Task<std::string> GetInternal() override;
};

}  // namespace QModules::UserConsent
