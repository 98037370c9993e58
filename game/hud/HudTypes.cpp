#include "game/hud/HudTypes.h"

#include "game/hud/MatchLeaveControl.h"
#include "game/hud/MatchStartHint.h"
#include "game/hud/OutOfMatchUI.h"
#include "game/hud/PlayerIndicatorUI.h"
#include "game/hud/PlayerPossessionUI.h"
#include "game/hud/PlayerTagUI.h"
#include "game/hud/PlayerTagsUI.h"
#include "game/hud/SmallBehaviours.h"
#include "game/hud/TransformIndicatorUI.h"
#include "game/hud/UIFinishScreen.h"
#include "game/hud/UIManager.h"

namespace Game {

void RegisterHudTypes(Engine::ComponentRegistry& registry) {
    registry.Register<AnimRotate>("AnimRotate");
    registry.Register<AnimRotateY>("AnimRotateY");
    registry.Register<AnimRotateZ>("AnimRotateZ");
    registry.Register<StopParticleSystem>("StopParticleSystem");
    registry.Register<ObjectEnable>("ObjectEnable");
    registry.Register<TransformIndicatorUI>("TransformIndicatorUI");
    registry.Register<PlayerIndicatorUI>("PlayerIndicatorUI");
    registry.Register<PlayerPossessionUI>("PlayerPossessionUI");
    registry.Register<PlayerTagUI>("PlayerTagUI");
    registry.Register<PlayerTagsUI>("PlayerTagsUI");
    registry.Register<Game::Scripts::UIFinishScreen>("UIFinishScreen");
    registry.Register<UIManager>("UIManager");
    registry.Register<MatchStartHint>("MatchStartHint");
    registry.Register<MatchLeaveControl>("MatchLeaveControl");
    registry.Register<OutOfMatchUI>("OutOfMatchUI");
}

}  // namespace Game
