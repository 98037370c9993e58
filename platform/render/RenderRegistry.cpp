/*
 * Tracks enabled renderers and cameras as plain pointers it does not own, so each must be removed
 * before it dies. Renderer's enable and disable hooks do this for renderers.
 */
#include "platform/render/RenderRegistry.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

void RenderRegistry::Add(Renderer& renderer) { m_renderers.push_back(&renderer); }

void RenderRegistry::Remove(Renderer& renderer) { std::erase(m_renderers, &renderer); }

void RenderRegistry::AddCamera(Camera& camera) { m_cameras.push_back(&camera); }

void RenderRegistry::RemoveCamera(Camera& camera) { std::erase(m_cameras, &camera); }


void Renderer::OnEnable() {
    RenderRegistry& registry = GetRuntime().Static<RenderRegistry>();
    // Numbers start at 1, so 0 means none yet; re-enabling keeps the number.
    if (m_sequence == 0) m_sequence = registry.NextSequence();
    if (!m_registered) registry.Add(*this);
    m_registered = true;
}

void Renderer::OnDisable() {
    if (m_registered) GetRuntime().Static<RenderRegistry>().Remove(*this);
    m_registered = false;
}

// m_registered makes this harmless after an earlier disable.
void Renderer::OnDestroy() { Renderer::OnDisable(); }

}  // namespace Engine
