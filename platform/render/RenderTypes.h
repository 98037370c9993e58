#pragma once
// Adds the render components to a registry: SpriteRenderer, LineRenderer, TrailRenderer,
// ParticleSystem and Camera.

namespace Engine {

class ComponentRegistry;

void RegisterRenderTypes(ComponentRegistry& registry);

}  // namespace Engine
