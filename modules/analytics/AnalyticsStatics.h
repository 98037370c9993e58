#pragma once
// The analytics module's static state, one set per runtime (module-internal).

#include <string>

#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "platform/runtime/Object.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class AnalyticsModule;

struct AnalyticsStatics {
    bool isInitialized = false;
    AnalyticsModuleSettings* settings = nullptr;
    Engine::Ref<AnalyticsModule> m_instance;
    Engine::ValueDictionary m_allUserData;
    std::string m_stringBuilder;
    // What the session tracker reads when no module has loaded settings (a tracker used alone).
    AnalyticsModuleSettings defaults;
};

AnalyticsStatics& GetAnalyticsStatics();
const AnalyticsModuleSettings& AnalyticsSettingsOrDefaults();

}  // namespace QModules::Analytics
