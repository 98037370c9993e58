#pragma once
// The renderer of one runtime, drawn at step 10 of every frame. One of three backends:
//   CreateWindowedRenderer  an SDL2 window (resizable, high-DPI aware) with its event pump
//   CreateSoftwareRenderer  SDL's software renderer into an offscreen image (tests, tools)
//   CreateNullRenderer      nothing drawn, no window: tests, bots, servers, --headless
// Each installs itself into the runtime (one renderer per runtime; FindRenderer finds it).
//
// The world (sprites, lines, trails, particles, sorted by order) is drawn in one batched
// geometry call; then the runtime's overlays (Overlay.h) draw on top, batched as well.
//
// The window's event pump runs at the input sample (step 3): closing the window (or SIGINT /
// SIGTERM, which SDL turns into a quit event) calls Runtime::Quit; minimising or losing the
// focus calls Runtime::SetPaused(true), coming back SetPaused(false); the mouse and the first
// touch feed platform/input; size changes reach runtime.Static<Device>().SetScreen in pixels.

#include <memory>
#include <string>

#include "platform/runtime/Runtime.h"

struct SDL_Renderer;

namespace Engine {

struct RenderStats {
    int drawCalls = 0;   // geometry submissions and clears of the last frame
    int triangles = 0;
    int renderers = 0;   // world renderers drawn
    int overlays = 0;
    long frames = 0;     // frames drawn since the renderer was created
};

class RenderSystem : public RuntimeSystem {
public:
    virtual bool IsHeadless() const = 0;
    // Whether a person sees what it draws (a window), not only a file or nothing.
    virtual bool ShowsWindow() const { return false; }
    const RenderStats& LastFrame() const { return m_stats; }

    // Writes the first frame drawn once the runtime has run `afterSeconds` of real time to
    // a PNG file, then (with quitAfter) asks the runtime to quit. False where nothing is drawn.
    virtual bool RequestScreenshot(std::string path, double afterSeconds, bool quitAfter = true);
    bool ScreenshotPending() const { return !m_screenshotPath.empty(); }
    // The requested screenshot was due but could not be written (logged).
    bool ScreenshotFailed() const { return m_screenshotFailed; }

protected:
    RenderSystem() : RuntimeSystem(SystemSlot::Render) {}
    // Writes the requested screenshot once it is due (call after drawing, before presenting).
    void TakeDueScreenshot(Runtime& runtime, SDL_Renderer* renderer);

    RenderStats m_stats;
    std::string m_screenshotPath;
    double m_screenshotAfter = 0;
    bool m_quitAfterScreenshot = true;
    bool m_screenshotFailed = false;
};

struct WindowOptions {
    std::string title = "Knockoff";
    int width = 1280;    // window size in points
    int height = 720;
    bool vsync = true;
    bool software = false;  // SDL's software renderer instead of the GPU one
};

struct NullRendererOptions {
    // Turns SIGINT and SIGTERM into Runtime::Quit (through SDL's event subsystem, no window).
    bool quitOnSignals = false;
};

// An offscreen image drawn with SDL's software renderer.
class SoftwareRenderer : public RenderSystem {
public:
    // 0xAARRGGBB of a pixel (x from the left, y from the top); 0 outside the image.
    virtual uint32_t PixelAt(int x, int y) const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual SDL_Renderer* Sdl() const = 0;
    // Writes the image as it is now.
    virtual bool SavePng(const std::string& path) const = 0;
};

// Null (logged) when no window can be opened or the runtime already has a renderer.
RenderSystem* CreateWindowedRenderer(Runtime& runtime, const WindowOptions& options = {});
// The runtime's renderer when it already has one.
RenderSystem& CreateNullRenderer(Runtime& runtime, const NullRendererOptions& options = {});
// Null (logged) when SDL cannot make the image or the runtime already has a renderer.
SoftwareRenderer* CreateSoftwareRenderer(Runtime& runtime, int width, int height);

inline RenderSystem* FindRenderer(Runtime& runtime) { return runtime.FindStatic<RenderSystem>(); }

// Writes the current target of an SDL renderer to a PNG; false (logged) when it cannot.
bool WriteRendererPng(SDL_Renderer* renderer, const std::string& path, Logger& log);

}  // namespace Engine
