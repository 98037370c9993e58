#pragma once
// The look-alike of the analytics record base that goes with AFakeAnalyticsTracker: saving
// does nothing.

#include <string>

#include "platform/sdk/ValueDictionary.h"

namespace QModules::UserConsent {

class AFakeAnalyticsUserData {
public:
    virtual ~AFakeAnalyticsUserData() = default;

    std::string storeKey;

    virtual void InitializeUserData() = 0;
    virtual bool IsValid() = 0;
    virtual void Populate(Engine::ValueDictionary& dictionary) = 0;

    void Save() {}
};

}  // namespace QModules::UserConsent
