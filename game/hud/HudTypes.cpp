#include "game/hud/HudTypes.h"

#include "game/hud/ArenaCreator.h"
#include "game/hud/SmallBehaviours.h"
#include "game/hud/TransformIndicatorUI.h"

namespace Game {

void RegisterHudTypes(Engine::ComponentRegistry& registry) {
    registry.Register<ArenaCreator>("ArenaCreator");
    registry.Register<AnimRotate>("AnimRotate");
    registry.Register<AnimRotateY>("AnimRotateY");
    registry.Register<AnimRotateZ>("AnimRotateZ");
    registry.Register<StopParticleSystem>("StopParticleSystem");
    registry.Register<ObjectEnable>("ObjectEnable");
    registry.Register<TransformIndicatorUI>("TransformIndicatorUI");
}

}  // namespace Game
