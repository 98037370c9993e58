/*
 * Ties each of the figure's component and settings classes to the text name the registry knows it
 * by. Components go through Register and settings through RegisterSettings, all in one call on the
 * registry passed in.
 */
#include "game/player/PlayerTypes.h"

#include "game/player/CollisionLimbDamager.h"
#include "game/player/DetachAnimationSettings.h"
#include "game/player/GameSetupSettings.h"
#include "game/player/Limb.h"
#include "game/player/LimbController.h"
#include "game/player/LimbDetachable.h"
#include "game/player/LimbDetacher.h"
#include "game/player/LimbPartDamagable.h"
#include "game/player/Player.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerFightingModeSetuper.h"
#include "game/player/PlayerGeneralSetuper.h"
#include "game/player/PlayerVisual.h"
#include "game/player/Puncher.h"
#include "game/player/RagdollPartLinker.h"
#include "game/player/Rb2DSynchronizer.h"
#include "game/player/VisualSettings.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/runtime/Runtime.h"

void RegisterPlayerTypes(Engine::ComponentRegistry& registry) {
    using namespace Game::Scripts;
    // The names are written out by hand, so renaming a class does not change its registered name;
    // the two have to be kept in step deliberately.
    registry.Register<Player>("Player");
    registry.Register<PlayerController>("PlayerController");
    registry.Register<Limb>("Limb");
    registry.Register<LimbController>("LimbController");
    registry.Register<LimbDetacher>("LimbDetacher");
    registry.Register<LimbDetachable>("LimbDetachable");
    registry.Register<RagdollPartLinker>("RagdollPartLinker");
    registry.Register<LimbPartDamagable>("LimbPartDamagable");
    registry.Register<CollisionLimbDamager>("CollisionLimbDamager");
    registry.Register<Rb2DSynchronizer>("Rb2DSynchronizer");
    registry.Register<PlayerVisual>("PlayerVisual");
    // The setup steps and Puncher live in a nested namespace, but their registered names leave it
    // out, so they share one flat set of names with the rest.
    registry.Register<AdditionalPlayerSetup::PlayerGeneralSetuper>("PlayerGeneralSetuper");
    registry.Register<AdditionalPlayerSetup::PlayerFightingModeSetuper>("PlayerFightingModeSetuper");
    registry.Register<AdditionalPlayerSetup::Puncher>("Puncher");
    registry.RegisterSettings<GameSetupSettings>("GameSetupSettings");
    registry.RegisterSettings<DetachAnimationSettings>("DetachAnimationSettings");
    // VisualSettings::Instance looks this exact name up with FindSettings before it loads the
    // asset; under another name it would fall back to its empty defaults.
    registry.RegisterSettings<VisualSettings>("VisualSettings");
}
