/*
 * Enters the analytics types into the registry it is given, which the caller keeps. Scene
 * components go in through one call and settings assets through another, each under the string
 * that content files use for it.
 */
#include "game/analytics/AnalyticsTypes.h"

#include "game/analytics/AnalyticsManager.h"
#include "game/analytics/MatchTracker.h"
#include "modules/analytics/AnalyticsModuleTracker.h"
#include "modules/analytics/core/AnalyticsModuleSettings.h"
#include "modules/analytics/core/AScriptableTracker.h"
#include "modules/analytics/core/EditorGoodies.h"
#include "platform/sdk/ProductAnalyticsUploadSettings.h"

namespace Game {

void RegisterAnalyticsTypes(Engine::ComponentRegistry& registry) {
    using namespace QModules::Analytics;
    // The strings are spelled out separately from the C++ names, so renaming a class leaves
    // content working as long as its string stays.
    registry.Register<AnalyticsManager>("AnalyticsManager");
    registry.Register<QModules::EditorGoodies::Comment>("Comment");
    registry.RegisterSettings<AnalyticsModuleSettings>("AnalyticsModuleSettings");
    registry.RegisterSettings<AnalyticsModuleTracker>("AnalyticsModuleTracker");
    registry.RegisterSettings<NoUserDataScriptableTracker>("NoUserDataScriptableTracker");
    registry.RegisterSettings<MatchTracker>("MatchTracker");
    registry.RegisterSettings<Engine::ProductAnalyticsUploadSettings>("ProductAnalyticsUploadSettings");
}

}  // namespace Game
