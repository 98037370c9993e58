#pragma once
// Base of a module's analytics record: nothing to initialise, always usable.

#include "modules/analytics/core/AUserData.h"

namespace QModules::UserConsent {

class AModuleAnalyticsUserData : public Analytics::AUserData {
public:
    void InitializeUserData() override {}
    bool IsValid() override { return true; }
};

}  // namespace QModules::UserConsent
