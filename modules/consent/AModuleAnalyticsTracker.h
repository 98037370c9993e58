#pragma once
// Base of a module's analytics tracker: a tracker of the analytics module whose record is
// stored under the module's name.

#include <string>

#include "modules/analytics/core/AScriptableTracker.h"

namespace QModules::UserConsent {

template <class T>
class AModuleAnalyticsTracker : public Analytics::AScriptableTracker<T> {
public:
    void Initialize() override {}
    std::string storeKey() const override { return moduleName(); }
    // The tracker asset's own name unless a module names itself.
    virtual std::string moduleName() const { return this->GetName(); }
};

}  // namespace QModules::UserConsent
