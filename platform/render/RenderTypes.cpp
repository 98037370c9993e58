/*
 * Ties each render component type to the string name it is registered under. The names are
 * literals, so renaming a class leaves its registered name as it was, and a further component
 * needs its own call here.
 */
#include "platform/render/RenderTypes.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TrailRenderer.h"

namespace Engine {

void RegisterRenderTypes(ComponentRegistry& registry) {
    registry.Register<SpriteRenderer>("SpriteRenderer");
    registry.Register<LineRenderer>("LineRenderer");
    registry.Register<TrailRenderer>("TrailRenderer");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<Camera>("Camera");
}

}  // namespace Engine
