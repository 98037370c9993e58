#include <SDL.h>

#include <fmt/format.h>

#include "platform/render/RenderSystem.h"

namespace Engine {

namespace {

// Draws nothing. With quitOnSignals it keeps only SDL's event subsystem, whose signal
// handlers turn SIGINT and SIGTERM into a quit event, polled once per frame.
class NullRenderer final : public RenderSystem {
public:
    NullRenderer(Runtime& runtime, const NullRendererOptions& options) : m_runtime(runtime) {
        if (!options.quitOnSignals) return;
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) m_events = true;
        else runtime.Log().Warning(fmt::format("Quit signals are not handled: {}", SDL_GetError()));
    }
    ~NullRenderer() override {
        if (m_events) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    bool IsHeadless() const override { return true; }

    void OnRender() override {
        ++m_stats.frames;
        if (!m_events) return;
        SDL_PumpEvents();
        if (SDL_HasEvent(SDL_QUIT)) {
            SDL_FlushEvent(SDL_QUIT);
            m_runtime.Log().Info("Quit requested by signal");
            m_runtime.Quit();
        }
    }

private:
    Runtime& m_runtime;
    bool m_events = false;
};

}  // namespace

RenderSystem& CreateNullRenderer(Runtime& runtime, const NullRendererOptions& options) {
    if (RenderSystem* existing = FindRenderer(runtime)) return *existing;
    return runtime.InstallStatic<RenderSystem>(std::make_unique<NullRenderer>(runtime, options));
}

}  // namespace Engine
