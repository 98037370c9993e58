#pragma once
// Draws one frame of a runtime into an SDL renderer: clear, the world in one geometry call,
// then the overlays through a batching canvas. Shared by the window and the offscreen image.

#include <SDL.h>

#include "platform/render/Geometry.h"
#include "platform/render/Overlay.h"
#include "platform/render/RenderSystem.h"

namespace Engine {

class SdlOverlayCanvas final : public OverlayCanvas {
public:
    void Begin(SDL_Renderer* renderer, int width, int height, int* drawCalls);
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    SDL_Renderer* Sdl() const override { return m_renderer; }
    void FillRect(const ScreenRect& rect, Color color) override;
    void FillQuad(const Vec2 corners[4], Color color) override;
    void DrawTexture(SDL_Texture* texture, const ScreenRect& rect, Color tint) override;
    void DrawTextureQuad(SDL_Texture* texture, const Vec2 corners[4], Color tint) override;
    void DrawTriangles(SDL_Texture* texture, const OverlayVertex* vertices, int vertexCount, const int* indices,
                       int indexCount) override;
    void Flush() override;
    void CountDrawCalls(int count) override { *m_drawCalls += count; }

private:
    void Quad(SDL_Texture* texture, const Vec2 corners[4], Color color);
    void Use(SDL_Texture* texture);
    DrawVertex Vertex(Vec2 p, Color c, float u, float v) const;

    SDL_Renderer* m_renderer = nullptr;
    int m_width = 0, m_height = 0;
    int* m_drawCalls = nullptr;
    SDL_Texture* m_texture = nullptr;
    DrawList m_batch;
};

class SdlFrame {
public:
    // Draws the runtime's world and overlays; the caller presents or reads back.
    void Draw(Runtime& runtime, SDL_Renderer* renderer, int width, int height, RenderStats& stats);

private:
    WorldTessellator m_tessellator;
    DrawList m_world;
    SdlOverlayCanvas m_canvas;
};

// Submits a draw list in one call (or a few for very large lists); returns the calls made.
int SubmitGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const DrawList& list);

}  // namespace Engine
