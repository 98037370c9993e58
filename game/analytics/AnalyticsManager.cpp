#include "game/analytics/AnalyticsManager.h"

#include "modules/analytics/AnalyticsModule.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

void AnalyticsManager::Awake() { GetRuntime().DontDestroyOnLoad(GetGameObject()); }

void AnalyticsManager::Start() {
    using QModules::Analytics::AnalyticsModule;
    // The start-up logs its own failures; nothing here waits for it.
    if (!AnalyticsModule::isInitialized()) AnalyticsModule::Initialize(std::nullopt);
}
