#include "game/analytics/AnalyticsTypes.h"

#include "game/analytics/AnalyticsManager.h"
#include "modules/analytics/AnalyticsModuleTracker.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "modules/analytics/core/AScriptableTracker.h"

namespace Game {

void RegisterAnalyticsTypes(Engine::ComponentRegistry& registry) {
    using namespace QModules::Analytics;
    registry.Register<AnalyticsManager>("AnalyticsManager");
    registry.RegisterSettings<AnalyticsModuleSettings>("AnalyticsModuleSettings");
    registry.RegisterSettings<AnalyticsModuleTracker>("AnalyticsModuleTracker");
    registry.RegisterSettings<NoUserDataScriptableTracker>("NoUserDataScriptableTracker");
}

}  // namespace Game
