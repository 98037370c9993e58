#include <fmt/format.h>

#include "platform/device/Device.h"
#include "platform/render/internal/SdlFrame.h"

namespace Engine {

namespace {

class SurfaceRenderer final : public SoftwareRenderer {
public:
    SurfaceRenderer(Runtime& runtime, int width, int height) : m_runtime(runtime) {
        m_surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_ARGB8888);
        if (m_surface) m_renderer = SDL_CreateSoftwareRenderer(m_surface);
        if (!m_renderer) runtime.Log().Error(fmt::format("Software renderer could not be created: {}", SDL_GetError()));
        // Reports the surface's real size, which may differ from the requested one because of the
        // minimum of 1, and keeps the current DPI.
        runtime.Static<Device>().SetScreen(Width(), Height(), runtime.Static<Device>().ScreenDpi());
    }
    ~SurfaceRenderer() override {
        // The renderer draws into the surface, so it goes first.
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        if (m_surface) SDL_FreeSurface(m_surface);
    }

    bool IsHeadless() const override { return false; }
    int Width() const override { return m_surface ? m_surface->w : 0; }
    int Height() const override { return m_surface ? m_surface->h : 0; }
    SDL_Renderer* Sdl() const override { return m_renderer; }

    uint32_t PixelAt(int x, int y) const override {
        // Outside the image the result is 0, the same value as a fully transparent black pixel.
        if (!m_surface || x < 0 || y < 0 || x >= m_surface->w || y >= m_surface->h) return 0;
        // The pitch is in bytes and may include padding, so the row is found in bytes before
        // indexing pixels: with a pitch of 400, row 2 starts at byte 800.
        const auto* row = static_cast<const uint8_t*>(m_surface->pixels) + size_t(y) * size_t(m_surface->pitch);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }

    bool SavePng(const std::string& path) const override { return WriteRendererPng(m_renderer, path, m_runtime.Log()); }

    void OnRender() override {
        if (!m_renderer) return;
        m_frame.Draw(m_runtime, m_renderer, Width(), Height(), m_stats);
        TakeDueScreenshot(m_runtime, m_renderer);
    }

private:
    Runtime& m_runtime;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SdlFrame m_frame;
};

}  // namespace

SoftwareRenderer* CreateSoftwareRenderer(Runtime& runtime, int width, int height) {
    if (FindRenderer(runtime)) {
        runtime.Log().Error("CreateSoftwareRenderer: the runtime already has a renderer");
        return nullptr;
    }
    auto renderer = std::make_unique<SurfaceRenderer>(runtime, width, height);
    if (!renderer->Sdl()) return nullptr;
    auto& installed = runtime.InstallStatic<RenderSystem>(std::move(renderer));
    // The downcast holds because the object just installed is a SurfaceRenderer.
    return static_cast<SoftwareRenderer*>(&installed);
}

}  // namespace Engine
