#include "game/GameTypes.h"

#include "game/core/CoreTypes.h"
#include "game/feedback/FeedbackTypes.h"
#include "game/hud/HudTypes.h"
#include "game/lobby/LobbyTypes.h"
#include "game/match/MatchTypes.h"
#include "game/player/PlayerTypes.h"
#include "game/analytics/AnalyticsTypes.h"
#include "modules/consent/ConsentTypes.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/camera/CameraTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/net/NetTypesRegistry.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/UiRegistry.h"

// Each library adds its types with one call here (and its target to game_types in CMakeLists.txt).

namespace Game {

std::shared_ptr<Engine::ComponentRegistry> BuildGameRegistry() {
    auto registry = std::make_shared<Engine::ComponentRegistry>();
    RegisterCoreTypes(*registry);
    RegisterHudTypes(*registry);
    Engine::RegisterUiTypes(*registry);
    Engine::RegisterRenderTypes(*registry);
    Engine::RegisterCameraTypes(*registry);
    Engine::RegisterPhysicsTypes(*registry);
    RegisterAnalyticsTypes(*registry);
    QModules::UserConsent::RegisterConsentTypes(*registry);
    Engine::RegisterNetTypes(*registry);
    Engine::RegisterAudioTypes(*registry);
    RegisterLobbyTypes(*registry);
    RegisterPlayerTypes(*registry);
    Feedback::RegisterFeedbackTypes(*registry);
    RegisterMatchTypes(*registry);
    return registry;
}

}  // namespace Game
