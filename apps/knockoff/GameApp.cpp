#include "apps/knockoff/GameApp.h"

#include "apps/knockoff/BotRuntime.h"
#include "apps/knockoff/HeadlessBot.h"
#include "apps/knockoff/NetSetup.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "game/GameTypes.h"
#include "game/analytics/ProductAnalyticsUpload.h"
#include "game/feedback/SoundEffects.h"
#include "platform/assets/Assets.h"
#include "platform/device/Device.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/MixerEffects.h"
#include "platform/audio/MixerMusic.h"
#include "platform/render/RenderSystem.h"
#include "platform/runtime/EventLog.h"
#include "platform/store/DataDirectory.h"
#include "platform/store/StoreService.h"

namespace {
// Written by signal handlers, hence a lock-free flag outside the runtime.
std::atomic<bool> g_quitRequested{false};
constexpr double FRAME_SECONDS = 1.0 / 60.0;
}  // namespace

void GameApp::RequestQuit() { g_quitRequested = true; }

GameApp::GameApp(GameOptions options) : m_options(std::move(options)), m_runtime(std::make_unique<Engine::Runtime>()) {}

GameApp::~GameApp() = default;

int GameApp::Run() {
    Engine::Runtime::Scope scope(*m_runtime);
    if (!Setup()) return 1;
    if (m_simulated) SimulatedLoop();
    else Loop();
    m_runtime->Quit();
    Report();
    return ExitCode();
}

// What the run was asked for and did not do makes the exit non-zero (the cause is logged).
int GameApp::ExitCode() {
    Engine::Runtime& rt = *m_runtime;
    if (NetSetup::GaveUp(rt)) return 1;
    if (NetSetup::NeverReachedServer(rt)) {
        rt.Log().Error(fmt::format("the run ended before the room server at {} answered", m_options.server));
        return 1;
    }
    if (m_options.screenshot.empty()) return 0;
    Engine::RenderSystem* renderer = Engine::FindRenderer(rt);
    if (renderer && renderer->ScreenshotFailed()) return 1;
    if (renderer && renderer->ScreenshotPending()) {
        rt.Log().Error(fmt::format("the run ended before the screenshot '{}' was due (--after {})", m_options.screenshot,
                                   m_options.screenshotAfter));
        return 1;
    }
    return 0;
}

bool GameApp::Setup() {
    Engine::Runtime& rt = *m_runtime;
    rt.Log().SetMinimumConsoleLevel(m_options.logLevel);
    rt.Log().ConfigureConsole(m_options.logFormat);
    if (m_options.seed) rt.Rand().Seed(*m_options.seed);
    std::string content = m_options.contentDir.empty() ? KNOCKOFF_CONTENT_DIR : m_options.contentDir;
    rt.Log().Debug("Content from " + content);
    if (!rt.Static<Engine::Assets>().Configure(content, ::Game::BuildGameRegistry())) return false;

    std::filesystem::path dataDir = m_options.dataDir.empty() ? Engine::DefaultDataDirectory()
                                                              : std::filesystem::path(m_options.dataDir);
    rt.Static<Engine::StoreService>().OpenDirectory(dataDir);
    rt.Log().Info("Data in " + dataDir.string());
    rt.Log().Debug("Device " + rt.Static<Engine::Device>().DeviceIdentifier());
    if (!Game::SetupProductAnalyticsUpload(rt, m_options.analyticsEndpoint, dataDir, m_options.analyticsApiKey)) return false;

    if (!m_options.events.empty() && !rt.Static<Engine::EventLog>().Open(m_options.events)) {
        rt.Log().Error("cannot write events to '" + m_options.events + "'");
        return false;
    }
    if (!m_options.until.empty()) rt.Static<Engine::EventLog>().Watch(m_options.until);
    if (!SetupRenderer()) return false;
    rt.Static<Game::Feedback::SoundEffects>();  // what happens on this screen sounds and flashes
    if (m_options.simulated) {
        m_simulated = std::make_unique<SimulatedRoom>(rt);
        m_simulated->Start();
    }
    if (!NetSetup::Configure(rt, m_options)) return false;  // room service: --server, --mode, offline --scene
    rt.Static<BotSeats>().Provide(Game::BotRuntimeMaker(m_options), NetSetup::FIRST_SCENE);
    if (!m_options.botSkill.empty() && !rt.Static<BotSeats>().SetSkill(m_options.botSkill)) return false;
    m_firstScene = m_options.scene.empty() ? NetSetup::FIRST_SCENE : m_options.scene;
    bool offlineScene = !m_options.scene.empty();  // --scene: the scene alone, offline (HeadlessBot.h)
    if (offlineScene) Game::PrepareOfflineScene(rt);
    if (!rt.LoadSceneNow(m_firstScene) || rt.ObjectCount() == 0) {
        rt.Log().Error("the first scene '" + m_firstScene + "' did not load");
        return false;
    }
    if (!Game::StartBot(rt, m_options.bot, m_options.botSkill)) return false;
    return NetSetup::CheckBots(rt, m_options);
}

// A window unless headless; a window that cannot open (no display) leaves a headless run.
// A screenshot without a window is drawn by the software renderer at the window's size.
bool GameApp::SetupRenderer() {
    Engine::Runtime& rt = *m_runtime;
    Engine::RenderSystem* renderer = nullptr;
    if (!m_options.headless) {
        Engine::WindowOptions window;
        window.vsync = false;  // the loop paces frames itself
        renderer = Engine::CreateWindowedRenderer(rt, window);
        if (!renderer) rt.Log().Warning("no window could be opened; running headless");
        // The window's runtime plays its music through SDL2_mixer (silent without a device).
        else rt.Static<Engine::AudioService>().Install(std::make_unique<Engine::MixerAudioBackend>(
                 rt.Static<Engine::MixerMusic>(), rt.Static<Engine::MixerEffects>()));
    }
    if (!renderer && !m_options.screenshot.empty()) {
        Engine::WindowOptions size;
        renderer = Engine::CreateSoftwareRenderer(rt, size.width, size.height);
    }
    if (!renderer) renderer = &Engine::CreateNullRenderer(rt);
    if (!m_options.screenshot.empty() && !renderer->RequestScreenshot(m_options.screenshot, m_options.screenshotAfter)) {
        rt.Log().Error("cannot take a screenshot with this renderer");
        return false;
    }
    return true;
}

void GameApp::Loop() {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    auto last = start;
    while (!g_quitRequested && !m_runtime->IsQuitRequested()) {
        auto now = Clock::now();
        float delta = std::chrono::duration<float>(now - last).count();
        last = now;
        m_runtime->Step(delta);
        ++m_frames;
        m_elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (m_options.seconds && m_elapsed >= *m_options.seconds) break;
        if (UntilEventPassed()) break;
        auto next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FRAME_SECONDS));
        std::this_thread::sleep_until(next);
    }
}

// Frames of simulated time back to back; --seconds counts simulated seconds.
void GameApp::SimulatedLoop() {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    while (!g_quitRequested && !m_runtime->IsQuitRequested()) {
        m_simulated->Frame();
        ++m_frames;
        if (m_options.seconds && m_simulated->Now() >= *m_options.seconds) break;
        if (UntilEventPassed()) break;
    }
    m_elapsed = std::chrono::duration<double>(Clock::now() - start).count();
}

// The run asked to end on an event: it goes on a little after it, so that what follows from the
// event (a match's end after the last death) is written too.
bool GameApp::UntilEventPassed() const {
    constexpr float AFTER_SECONDS = 2.0f;
    std::optional<float> at = m_runtime->Static<Engine::EventLog>().WatchedAt();
    return at && m_runtime->Time().time - *at >= AFTER_SECONDS;
}

void GameApp::Report() {
    Engine::Runtime& rt = *m_runtime;
    std::printf("Knockoff ran %d frames in %.1f s; scene '%s' (started in '%s') holds %zu objects\n", m_frames,
                m_elapsed, rt.ActiveScene().name.c_str(), m_firstScene.c_str(), rt.ObjectCount());
    if (m_simulated) std::printf("Knockoff simulated %.1f s of game time\n", m_simulated->Now());
}
