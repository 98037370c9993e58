#pragma once
// The analytics types that scenes and settings files may name: the AnalyticsManager component,
// the module's settings asset and its tracker assets (the game's MatchTracker among them), the
// product-analytics upload settings, and the editor's Comment note.

#include "platform/assets/ComponentRegistry.h"

namespace Game {

void RegisterAnalyticsTypes(Engine::ComponentRegistry& registry);

}  // namespace Game
