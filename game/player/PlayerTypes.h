#pragma once
// Adds the figure's components and settings types to a registry: Player, PlayerController,
// Limb, LimbController, LimbDetacher, LimbDetachable, RagdollPartLinker, LimbPartDamagable,
// CollisionLimbDamager, Rb2DSynchronizer; GameSetupSettings and DetachAnimationSettings.

namespace Engine {
class ComponentRegistry;
}

void RegisterPlayerTypes(Engine::ComponentRegistry& registry);
