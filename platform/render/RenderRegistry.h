#pragma once
// The renderers and cameras of one runtime that are currently enabled, kept as they enable
// and disable so that drawing and Camera::Main never search the object tree.

#include <cstdint>
#include <vector>

namespace Engine {

class Camera;
class Renderer;
class Runtime;

class RenderRegistry {
public:
    void Add(Renderer& renderer);
    void Remove(Renderer& renderer);
    const std::vector<Renderer*>& Renderers() const { return m_renderers; }
    uint64_t NextSequence() { return ++m_sequence; }

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // The first enabled camera (the earliest enabled); null when none.
    Camera* MainCamera() const { return m_cameras.empty() ? nullptr : m_cameras.front(); }

private:
    std::vector<Renderer*> m_renderers;
    std::vector<Camera*> m_cameras;
    uint64_t m_sequence = 0;
};


}  // namespace Engine
