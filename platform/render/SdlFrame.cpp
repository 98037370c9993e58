#include "platform/render/internal/SdlFrame.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "platform/render/Camera.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

// Submit hands DrawVertex arrays to SDL through a reinterpret_cast, so a change to either layout
// has to stop the build here.
static_assert(sizeof(DrawVertex) == sizeof(SDL_Vertex), "DrawVertex must match SDL_Vertex");
static_assert(offsetof(DrawVertex, r) == offsetof(SDL_Vertex, color), "DrawVertex colour offset");
static_assert(offsetof(DrawVertex, u) == offsetof(SDL_Vertex, tex_coord), "DrawVertex texture offset");

namespace {

// Passes the whole vertex array but only a slice of the indices, since indices count from the
// start of the list. A failed call is logged and still counted as 1.
int Submit(SDL_Renderer* renderer, SDL_Texture* texture, const DrawList& list, int first, int count) {
    const auto* vertices = reinterpret_cast<const SDL_Vertex*>(list.vertices.data());
    if (SDL_RenderGeometry(renderer, texture, vertices, int(list.vertices.size()), list.indices.data() + first,
                           count) != 0) {
        if (Logger* log = Logger::Current()) log->Error(fmt::format("SDL_RenderGeometry failed: {}", SDL_GetError()));
    }
    return 1;
}

}  // namespace

// A list without runs goes out as one blended call, which is how the overlay canvas uses it.
// Otherwise each run is a call of its own, in list order: an opaque run of indices 0 to 5 and a
// blended run of 6 to 17 return 2.
int SubmitGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const DrawList& list) {
    if (list.indices.empty()) return 0;
    if (list.runs.empty()) {
        // SDL blends untextured geometry by the renderer's mode and textured geometry by the
        // texture's mode, so both are set.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return Submit(renderer, texture, list, 0, int(list.indices.size()));
    }
    int calls = 0;
    for (const DrawList::Run& run : list.runs) {
        SDL_BlendMode mode = run.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        SDL_SetRenderDrawBlendMode(renderer, mode);
        if (texture) SDL_SetTextureBlendMode(texture, mode);
        calls += Submit(renderer, texture, list, run.firstIndex, run.indexCount);
    }
    // The last run may have been opaque; later draws on this renderer must not inherit that.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    return calls;
}

// ---------------------------------------------------------------- overlay canvas

void SdlOverlayCanvas::Begin(SDL_Renderer* renderer, int width, int height, int* drawCalls) {
    m_renderer = renderer;
    m_width = width;
    m_height = height;
    // Kept as a pointer, so the counter has to outlive every Flush and CountDrawCalls until the
    // next Begin.
    m_drawCalls = drawCalls;
    m_texture = nullptr;
    m_batch.Clear();
}

// Overlay positions have y growing upwards from the bottom edge, SDL's grow downwards: with a
// height of 600, y = 100 becomes 500.
DrawVertex SdlOverlayCanvas::Vertex(Vec2 p, Color c, float u, float v) const {
    return {p.x, float(m_height) - p.y, ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a), u, v};
}

// A batch is submitted with a single texture, so pending triangles go out before a switch, which
// also keeps the drawing order. Null stands for untextured fills and counts as a texture of its
// own.
void SdlOverlayCanvas::Use(SDL_Texture* texture) {
    if (texture != m_texture) {
        Flush();
        m_texture = texture;
    }
}

void SdlOverlayCanvas::Quad(SDL_Texture* texture, const Vec2 corners[4], Color color) {
    Use(texture);
    // Indices are relative to the batch, so the base is read before the corners are added. After
    // one earlier quad it is 4, giving triangles 4, 5, 6 and 4, 6, 7.
    int base = int(m_batch.vertices.size());
    // lower-left, upper-left, upper-right, lower-right; v = 0 at the texture's top row
    m_batch.vertices.push_back(Vertex(corners[0], color, 0, 1));
    m_batch.vertices.push_back(Vertex(corners[1], color, 0, 0));
    m_batch.vertices.push_back(Vertex(corners[2], color, 1, 0));
    m_batch.vertices.push_back(Vertex(corners[3], color, 1, 1));
    m_batch.indices.insert(m_batch.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void SdlOverlayCanvas::FillRect(const ScreenRect& r, Color color) {
    const Vec2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    Quad(nullptr, corners, color);
}

void SdlOverlayCanvas::FillQuad(const Vec2 corners[4], Color color) { Quad(nullptr, corners, color); }

void SdlOverlayCanvas::DrawTexture(SDL_Texture* texture, const ScreenRect& r, Color tint) {
    const Vec2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    Quad(texture, corners, tint);
}

void SdlOverlayCanvas::DrawTextureQuad(SDL_Texture* texture, const Vec2 corners[4], Color tint) {
    Quad(texture, corners, tint);
}

void SdlOverlayCanvas::DrawTriangles(SDL_Texture* texture, const OverlayVertex* vertices, int vertexCount,
                                     const int* indices, int indexCount) {
    // Returning before Use keeps an empty request from splitting the current batch.
    if (!vertices || vertexCount <= 0 || !indices || indexCount <= 0) return;
    Use(texture);
    int base = int(m_batch.vertices.size());
    for (int i = 0; i < vertexCount; ++i)
        m_batch.vertices.push_back(Vertex(vertices[i].position, vertices[i].color, vertices[i].uv.x, vertices[i].uv.y));
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) continue;  // a bad index would read past the batch
        m_batch.indices.push_back(base + indices[i]);
    }
    // Keep whole triangles only.
    m_batch.indices.resize(m_batch.indices.size() - (m_batch.indices.size() % 3));
}

void SdlOverlayCanvas::Flush() {
    // Until Begin has run, the counter pointer is null as well as the renderer.
    if (!m_renderer) return;
    *m_drawCalls += SubmitGeometry(m_renderer, m_texture, m_batch);
    m_batch.Clear();
}

// ---------------------------------------------------------------- frame

void SdlFrame::Draw(Runtime& runtime, SDL_Renderer* renderer, int width, int height, RenderStats& stats) {
    stats.drawCalls = 0;
    stats.triangles = 0;
    stats.renderers = 0;
    Camera* camera = Camera::Main(runtime);
    // Without a main camera the frame is cleared to black and the world is skipped, but overlays
    // are still drawn.
    Color bg = camera ? camera->backgroundColor : Color::Black();
    SDL_SetRenderDrawColor(renderer, ColorByte(bg.r), ColorByte(bg.g), ColorByte(bg.b), 255);
    SDL_RenderClear(renderer);
    // The clear counts as a draw call: with one world call and one overlay batch the frame reports
    // 3.
    ++stats.drawCalls;

    m_world.Clear();
    if (camera) {
        auto counts = m_tessellator.Build(runtime, *camera, width, height, m_world);
        stats.renderers = counts.renderers;
        stats.triangles = counts.triangles;
        stats.drawCalls += SubmitGeometry(renderer, nullptr, m_world);
    }

    RenderOverlays& overlays = runtime.Static<RenderOverlays>();
    stats.overlays = int(overlays.Count());
    m_canvas.Begin(renderer, width, height, &stats.drawCalls);
    overlays.DrawAll(m_canvas);
    // Use submits only on a texture change, so the last batch is still waiting here.
    m_canvas.Flush();
    ++stats.frames;
}

// ---------------------------------------------------------------- screenshots

bool WriteRendererPng(SDL_Renderer* renderer, const std::string& path, Logger& log) {
    int w = 0, h = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        log.Error(fmt::format("Screenshot '{}' failed: no image to read", path));
        return false;
    }
    // Widening before multiplying keeps the byte count out of int range limits; 1920 x 1080 needs
    // 8,294,400 bytes.
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4) != 0) {
        log.Error(fmt::format("Screenshot '{}' failed: {}", path, SDL_GetError()));
        return false;
    }
    // Cleared so that the message below can't report an error left over from an earlier call.
    errno = 0;
    if (!stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4)) {
        log.Error(fmt::format("Screenshot '{}' could not be written: {}", path,
                              errno ? std::strerror(errno) : "the image encoder failed"));
        return false;
    }
    log.Info(fmt::format("Screenshot written to {} ({}x{})", path, w, h));
    return true;
}

// Holds one request at a time: a new one replaces a pending one. The time is compared with the
// runtime's unscaled clock, not counted from this call.
bool RenderSystem::RequestScreenshot(std::string path, double afterSeconds, bool quitAfter) {
    if (IsHeadless()) return false;
    m_screenshotPath = std::move(path);
    m_screenshotAfter = afterSeconds;
    m_quitAfterScreenshot = quitAfter;
    return true;
}

void RenderSystem::TakeDueScreenshot(Runtime& runtime, SDL_Renderer* renderer) {
    // The small tolerance absorbs rounding in the summed clock: 1.9999999995 already counts as 2.
    if (m_screenshotPath.empty() || runtime.Time().unscaledTime + 1e-9 < m_screenshotAfter) return;
    std::string path = std::move(m_screenshotPath);
    // A moved-from string has no guaranteed content; clearing it makes sure the request fires
    // once.
    m_screenshotPath.clear();
    m_screenshotFailed = !WriteRendererPng(renderer, path, runtime.Log());
    // Quits whether or not the image was written; m_screenshotFailed keeps the outcome.
    if (m_quitAfterScreenshot) runtime.Quit();
}

}  // namespace Engine
