#pragma once
// Adds the figure's components and settings types to a registry: Player, PlayerController,
// Limb, LimbController, LimbDetacher, LimbDetachable, RagdollPartLinker, LimbPartDamagable,
// CollisionLimbDamager, Rb2DSynchronizer, PlayerVisual, the setup steps PlayerGeneralSetuper and
// PlayerFightingModeSetuper, Puncher; GameSetupSettings, DetachAnimationSettings and VisualSettings.

namespace Engine {
class ComponentRegistry;
}

void RegisterPlayerTypes(Engine::ComponentRegistry& registry);
