#pragma once
// Drawing after the world: the UI canvas (and anything else in screen space) registers an
// overlay with its runtime; the renderer calls every overlay once per drawn frame, after
// the world and before the frame is shown. Headless runs draw nothing and call no overlay.
//
// Coordinates are screen pixels with the origin at the lower-left corner, like the camera's
// WorldToScreenPoint and the pointer; the canvas turns them into SDL's top-left form.
//
//   int id = runtime.Static<RenderOverlays>().Add([this](OverlayCanvas& canvas) {
//       canvas.FillRect({10, 10, 200, 40}, Color(0, 0, 0, 0.5f));
//       canvas.DrawTexture(m_textTexture, {20, 18, 120, 24});   // made with canvas.Sdl()
//   }, /*order*/ 100);
//   ...
//   runtime.Static<RenderOverlays>().Remove(id);

#include <functional>
#include <utility>
#include <vector>

#include "platform/runtime/Math.h"
#include "platform/runtime/Runtime.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace Engine {

// A screen rectangle in pixels: lower-left corner and size.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct OverlayVertex {
    Vec2 position;  // pixels, lower-left origin
    Color color = Color::White();
    Vec2 uv;        // texture coordinates 0..1, v = 0 at the texture's top row
};

class OverlayCanvas {
public:
    virtual ~OverlayCanvas() = default;

    virtual int Width() const = 0;   // pixels
    virtual int Height() const = 0;
    // The SDL renderer drawn into, for making textures (text); null when there is none.
    virtual SDL_Renderer* Sdl() const = 0;

    // Batched: consecutive shapes with the same texture (or none) become one draw call.
    virtual void FillRect(const ScreenRect& rect, Color color) = 0;
    // Corners in the order lower-left, upper-left, upper-right, lower-right.
    virtual void FillQuad(const Vec2 corners[4], Color color) = 0;
    virtual void DrawTexture(SDL_Texture* texture, const ScreenRect& rect, Color tint = Color::White()) = 0;
    virtual void DrawTextureQuad(SDL_Texture* texture, const Vec2 corners[4], Color tint = Color::White()) = 0;
    virtual void DrawTriangles(SDL_Texture* texture, const OverlayVertex* vertices, int vertexCount,
                               const int* indices, int indexCount) = 0;

    // Sends what is batched; call before drawing on Sdl() directly.
    virtual void Flush() = 0;
    // Tells the frame statistics about draw calls made directly on Sdl().
    virtual void CountDrawCalls(int count) = 0;
};

using OverlayDraw = std::function<void(OverlayCanvas&)>;

// The overlays of one runtime, drawn in ascending order; equal orders in the order added.
class RenderOverlays {
public:
    int Add(OverlayDraw draw, int order = 0);
    void Remove(int id);
    size_t Count() const { return m_entries.size(); }
    // Called by the renderer; an overlay may add or remove overlays while it draws.
    void DrawAll(OverlayCanvas& canvas);

private:
    struct Entry {
        int id;
        int order;
        OverlayDraw draw;
    };
    std::vector<Entry> m_entries;
    std::vector<int> m_drawing;
    int m_nextId = 1;
};


}  // namespace Engine
