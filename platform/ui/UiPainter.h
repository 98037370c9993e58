#pragma once
// Draws every root canvas of a runtime as one render overlay: builds the frame's triangles
// (untextured shapes, glyphs from the atlas) and sends one draw call per batch of the mesh,
// usually one for the shapes and one for the text. Atlas pages become textures of the
// overlay's SDL renderer; without a renderer only the shapes are drawn.
//
// Textures belong to the renderer they were made on. The runtime's own renderer takes them
// along when it goes first; a renderer of someone else's should be preceded by ReleaseTextures().

#include <vector>

#include "platform/ui/UiMesh.h"
#include "platform/ui/UiSystem.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace Engine {

class OverlayCanvas;

class UiPainter {
public:
    UiPainter(UiSystem& ui, Runtime& runtime);
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    // Lays the canvases out and builds this frame's triangles; glyphs only when `drawText`.
    const UiMesh& BuildMesh(bool drawText);
    // Draws every canvas into the overlay (the render overlay hook calls this each drawn frame).
    void Paint(OverlayCanvas& canvas);
    void ReleaseTextures();

    int LastDrawCalls() const { return m_lastDrawCalls; }
    const UiMesh& LastMesh() const { return m_mesh; }

private:
    struct PageTexture {
        SDL_Texture* texture = nullptr;
        uint64_t version = 0;
    };
    // Uploads changed atlas pages; false when a texture cannot be made.
    bool UploadPages(SDL_Renderer* renderer);

    UiSystem& m_ui;
    Runtime& m_runtime;
    UiMesh m_mesh;
    std::vector<UiDrawItem> m_items;
    std::vector<PageTexture> m_textures;
    SDL_Renderer* m_renderer = nullptr;
    bool m_warnedTexture = false;
    int m_lastDrawCalls = 0;
};

}  // namespace Engine
