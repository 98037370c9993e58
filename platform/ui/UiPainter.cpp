/*
 * Turns the UI tree into a mesh and sends its batches to the overlay. Paint builds the mesh first,
 * then brings the atlas textures up to date, then draws, because painting the graphics can add
 * glyphs to the atlas. One texture is kept per atlas page, at the same index that the mesh batches
 * carry. The mesh and the item list are members that are refilled on each build.
 */
#include "platform/ui/UiPainter.h"

#include <SDL2/SDL.h>

#include "platform/render/Overlay.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiFonts.h"

namespace Engine {

UiPainter::UiPainter(UiSystem& ui, Runtime& runtime) : m_ui(ui), m_runtime(runtime) {}

UiPainter::~UiPainter() {
    // Textures go with their renderer; destroy them only while the runtime's renderer exists.
    if (FindRenderer(m_runtime)) ReleaseTextures();
}

void UiPainter::ReleaseTextures() {
    for (PageTexture& page : m_textures)
        if (page.texture) SDL_DestroyTexture(page.texture);
    // With the list empty, the next UploadPages makes and fills every texture anew.
    m_textures.clear();
}

const UiMesh& UiPainter::BuildMesh(bool drawText) {
    m_ui.UpdateLayout();
    m_mesh.Clear();
    UiFonts& fonts = m_ui.Fonts();
    // Canvases come back to front and their items in drawing order; the mesh relies on that order
    // to decide what covers what.
    for (Canvas* canvas : m_ui.RootCanvases()) {
        m_items.clear();
        m_ui.CollectGraphics(*canvas, m_items);
        float scale = canvas->GetScaleFactor();
        for (const UiDrawItem& item : m_items) {
            PaintContext context{m_mesh, fonts, item.groups.alpha, scale, drawText};
            // Starts a new piece for each graphic, so its bounds do not take in a distant graphic
            // of the same texture.
            m_mesh.BeginElement();
            m_runtime.Invoke(*item.graphic, [&] { item.graphic->Paint(context); });
        }
    }
    m_mesh.Finish();
    return m_mesh;
}

bool UiPainter::UploadPages(SDL_Renderer* renderer) {
    GlyphAtlas& atlas = m_ui.Fonts().Atlas();
    m_textures.resize(size_t(atlas.PageCount()));
    for (int i = 0; i < atlas.PageCount(); ++i) {
        PageTexture& page = m_textures[size_t(i)];
        if (!page.texture) {
            page.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             GlyphAtlas::PAGE_SIZE, GlyphAtlas::PAGE_SIZE);
            if (!page.texture) return false;
            SDL_SetTextureBlendMode(page.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(page.texture, SDL_ScaleModeLinear);
            page.version = 0;
        }
        // A page is sent again only when its version differs from the one uploaded. The version is
        // recorded after the upload succeeds, so a failed page is tried again on the next call.
        if (page.version != atlas.PageVersion(i)) {
            SDL_Surface* surface = atlas.PageSurface(i);
            if (SDL_UpdateTexture(page.texture, nullptr, surface->pixels, surface->pitch) != 0) return false;
            page.version = atlas.PageVersion(i);
        }
    }
    return true;
}

void UiPainter::Paint(OverlayCanvas& canvas) {
    m_lastDrawCalls = 0;
    // Leaves before any layout work, so LastMesh still holds the previous build while the draw
    // count is 0.
    if (m_ui.RootCanvases().empty()) return;

    SDL_Renderer* renderer = canvas.Sdl();
    if (renderer != m_renderer) {
        m_textures.clear();  // made on another renderer, which took them along when it went
        m_renderer = renderer;
    }
    bool textured = renderer != nullptr;
    BuildMesh(textured);
    if (textured && !UploadPages(renderer)) {
        if (!m_warnedTexture)
            m_runtime.Log().Error(std::string("UI atlas texture cannot be made; text is not drawn: ") + SDL_GetError());
        m_warnedTexture = true;
        textured = false;
        // The first mesh already contains glyphs; building it again without text leaves only what
        // can be drawn. Later frames try the textures again, but the error is logged once.
        BuildMesh(false);
    }
    for (size_t i = 0; i < m_mesh.BatchCount(); ++i) {
        const UiMesh::Batch& batch = m_mesh.GetBatch(i);
        if (batch.indices.empty()) continue;
        if (batch.texture != UiMesh::UNTEXTURED && !textured) continue;
        // The batch's texture number is a page index, valid here because UploadPages sized the
        // list to the atlas's page count.
        SDL_Texture* texture = batch.texture == UiMesh::UNTEXTURED ? nullptr : m_textures[size_t(batch.texture)].texture;
        canvas.DrawTriangles(texture, batch.vertices.data(), int(batch.vertices.size()), batch.indices.data(),
                             int(batch.indices.size()));
        ++m_lastDrawCalls;
    }
}

}  // namespace Engine
