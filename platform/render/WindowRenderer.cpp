#include <fmt/format.h>

#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/input/SdlPointerSource.h"
#include "platform/render/internal/SdlFrame.h"

namespace Engine {

namespace {

class WindowRenderer final : public RenderSystem {
public:
    explicit WindowRenderer(Runtime& runtime) : m_runtime(runtime), m_pointer(runtime.Static<Input>()) {}

    // Undoes Open in reverse, and the checks let it run after an Open that failed halfway. The
    // input source goes first because its callback holds this object.
    ~WindowRenderer() override {
        if (m_sourceId) m_runtime.Static<Input>().RemoveSource(m_sourceId);
        if (m_renderer) SDL_DestroyRenderer(m_renderer);
        if (m_window) SDL_DestroyWindow(m_window);
        if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool Open(const WindowOptions& options) {
        Logger& log = m_runtime.Log();
        // SDL reads this hint while starting video, so it has to be set before the subsystem is
        // initialised.
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log.Error(fmt::format("Window could not be opened: {}", SDL_GetError()));
            return false;
        }
        // Set right after the start succeeded, so that the destructor balances it even if a later
        // step fails.
        m_video = true;
        m_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(options.width, 64), std::max(options.height, 64),
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) {
            log.Error(fmt::format("Window could not be opened: {}", SDL_GetError()));
            return false;
        }
        Uint32 flags = options.software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        m_renderer = SDL_CreateRenderer(m_window, -1, flags);
        // If no accelerated renderer is available, a software one is tried, without the vsync
        // flag.
        if (!m_renderer && !options.software) m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) {
            log.Error(fmt::format("Renderer could not be created: {}", SDL_GetError()));
            return false;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(m_renderer, &info);
        log.Info(fmt::format("Window open with the {} renderer ({})", info.name ? info.name : "?",
                             SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?"));
        // The device and the pointer get their sizes before the first events can be pumped.
        UpdateScreen();
        m_sourceId = m_runtime.Static<Input>().AddSource([this] { Pump(); });
        return true;
    }

    bool IsHeadless() const override { return false; }
    bool ShowsWindow() const override { return true; }

    void OnRender() override {
        if (m_minimised) return;  // nothing to show; also spares the GPU
        m_frame.Draw(m_runtime, m_renderer, m_pixelWidth, m_pixelHeight, m_stats);
        // Taken before presenting, as SDL leaves the back buffer's content undefined afterwards.
        // While minimised this is not reached, so a due screenshot waits.
        TakeDueScreenshot(m_runtime, m_renderer);
        SDL_RenderPresent(m_renderer);
    }

private:
    void UpdateScreen() {
        int pw = 0, ph = 0, ww = 0, wh = 0;
        SDL_GetRendererOutputSize(m_renderer, &pw, &ph);
        SDL_GetWindowSize(m_window, &ww, &wh);
        // Returning here keeps the last usable size.
        if (pw <= 0 || ph <= 0) return;  // minimised windows may report nothing
        m_pixelWidth = pw;
        m_pixelHeight = ph;
        // Scales the default DPI by pixels per window unit: 1600 pixels across a window 800 wide
        // doubles it.
        float dpi = Device::DEFAULT_SCREEN_DPI * (ww > 0 ? float(pw) / float(ww) : 1.0f);
        m_runtime.Static<Device>().SetScreen(pw, ph, dpi);
        m_pointer.SetWindowSize(ww, wh, pw, ph);
    }

    // Derives the pause from both flags, so gaining focus while still minimised does not resume
    // the game. Only a change is passed on, since several events can lead to the same state.
    void SetPaused() {
        bool paused = m_minimised || !m_focused;
        if (paused != m_runtime.IsPaused()) m_runtime.SetPaused(paused);
    }

    void Pump() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Events the pointer source takes as its own need no further handling.
            if (m_pointer.Feed(event)) continue;
            if (event.type == SDL_QUIT) {
                // Quitting does not leave the loop; the remaining events are still drained.
                m_runtime.Quit();
                continue;
            }
            // The SDL event queue is shared by all windows, so events of other windows are
            // ignored.
            if (event.type != SDL_WINDOWEVENT || event.window.windowID != SDL_GetWindowID(m_window)) continue;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    m_runtime.Quit();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    UpdateScreen();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    m_minimised = true;
                    SetPaused();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    m_minimised = false;
                    // Refreshes the size, since a minimised window may have reported none.
                    UpdateScreen();
                    SetPaused();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    m_focused = false;
                    // The button-up may never arrive once the focus is gone: let go of the pointer.
                    if (m_runtime.Static<Input>().PointerHeld()) m_runtime.Static<Input>().InjectRelease();
                    SetPaused();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    m_focused = true;
                    SetPaused();
                    break;
                default:
                    break;
            }
        }
    }

    Runtime& m_runtime;
    SdlPointerSource m_pointer;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SdlFrame m_frame;
    // 0 until Open has registered the source; the destructor relies on that.
    int m_sourceId = 0;
    int m_pixelWidth = 0, m_pixelHeight = 0;
    bool m_video = false;
    bool m_minimised = false;
    bool m_focused = true;
};

}  // namespace

RenderSystem* CreateWindowedRenderer(Runtime& runtime, const WindowOptions& options) {
    if (FindRenderer(runtime)) {
        runtime.Log().Error("CreateWindowedRenderer: the runtime already has a renderer");
        return nullptr;
    }
    auto window = std::make_unique<WindowRenderer>(runtime);
    // On failure the unique_ptr destroys the half-open window, and the runtime is left without a
    // renderer.
    if (!window->Open(options)) return nullptr;
    return &runtime.InstallStatic<RenderSystem>(std::move(window));
}

}  // namespace Engine
