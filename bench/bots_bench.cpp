// Budget: the host's whole frame in a battle royale against four bots, the bots' runtimes
// stepped inside it on its own thread (BotSeats), stays under 2 ms at p99 on one core; reported
// beside the host's frame in the same royale without bots (the four other participants are the
// same bot runtimes, stepped after the measured frame), as the ratio of the two p99s, and beside
// the alternative of stepping the four bots on a worker thread while the host steps.
//
// Everything is the program's own: the content, the bot runtimes of apps/knockoff (their driver
// included), the embedded room server on a thread of its own over UDP on loopback. Frames are
// paced at 60 per second of real time, as the game's loop paces them; the game's own figure is
// not driven (a player who watches). Measured: the frames of the first 15 s after the match
// started (figures lose limbs and die meanwhile, as in any match).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "apps/knockoff/BotRuntime.h"
#include "apps/knockoff/NetSetup.h"
#include "game/GameTypes.h"
#include "game/lobby/BotSeats.h"
#include "game/lobby/NetworkManager.h"
#include "game/match/PvpManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomServerHost.h"
#include "platform/render/RenderSystem.h"

namespace {

using namespace Engine;
using Clock = std::chrono::steady_clock;

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr int MEASURED_FRAMES = 900;  // 15 s
constexpr int OTHERS = 4;

// CPU time of this thread: a frame's wall time less what other threads and processes took.
double ThreadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Where the four other participants run.
enum class Others {
    Outside,  // stepped after the host's frame, on this thread: the bot-less host frame
    BotSeats, // the game's bots, stepped inside the host's frame
    Worker,   // the same four stepped on a worker thread while the host steps
};

class Royale {
public:
    explicit Royale(Others others) : m_others(others) {
        m_serverLog.SetConsole(false);
        uint16_t port = 0;
        // KNOCKOFF_BENCH_SERVER=PORT: a knockoff-server already listening on loopback (say, on a
        // core of its own) instead of the server embedded here on a thread of this process.
        if (const char* external = std::getenv("KNOCKOFF_BENCH_SERVER")) {
            port = uint16_t(std::atoi(external));
        } else {
            m_server = std::make_unique<RoomServerHost>(m_serverLog);
            EnetServerOptions listen;
            listen.port = 0;
            if (!m_server->Open(listen)) return;
            m_server->Start();
            port = m_server->Port();
        }

        m_options.mode = "royale";
        if (others == Others::BotSeats) m_options.bots = "fill";
        m_options.logLevel = LogLevel::Error;
        m_host = std::make_unique<Runtime>("host");
        Runtime::Scope scope(*m_host);
        m_host->Log().SetMinimumConsoleLevel(LogLevel::Error);
        m_host->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry());
        CreateNullRenderer(*m_host);
        m_settings.kind = NetSettings::Kind::Udp;
        m_settings.host = "127.0.0.1";
        m_settings.port = port;
        m_host->Static<RoomClient>().SetSettings(m_settings);
        NetSetup::ConfigureMode(*m_host, m_options);
        m_host->Static<BotSeats>().Provide(Game::BotRuntimeMaker(m_options), NetSetup::FIRST_SCENE);
        m_host->LoadSceneNow(NetSetup::FIRST_SCENE);
        if (others == Others::Worker) m_worker = std::thread([this] { WorkerLoop(); });
    }

    ~Royale() {
        if (m_worker.joinable()) {
            m_quit = true;
            m_go.release();
            m_worker.join();
        }
        m_seats.clear();
        m_host.reset();
        if (m_server) m_server->Stop();
    }

    // Frames until the match runs with five figures on the host; false after 60 s.
    bool StartMatch() {
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (m_others != Others::BotSeats && m_seats.empty()) SeatOthersOnceInARoom();
            Frame();
            PvpManager* pvp = nullptr;
            {
                Runtime::Scope scope(*m_host);
                pvp = PvpManager::Instance();
            }
            if (pvp && pvp->IsRunning() && pvp->PlayerList().size() == size_t(OTHERS + 1)) return true;
        }
        return false;
    }

    // One paced frame of everybody; the host's frame in microseconds.
    double Frame() {
        auto start = Clock::now();
        double cpuStart = ThreadCpuMicroseconds();
        if (m_others == Others::Worker) m_go.release();
        m_host->Step(float(FRAME_SECONDS));
        auto hostEnd = Clock::now();
        m_lastCpu = ThreadCpuMicroseconds() - cpuStart;
        if (m_others == Others::Worker) m_done.acquire();
        if (m_others == Others::Outside) StepSeats();
        m_lastJoined = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        m_nextFrame = std::max(m_nextFrame + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(FRAME_SECONDS)),
                               Clock::now() - std::chrono::milliseconds(50));
        std::this_thread::sleep_until(m_nextFrame);
        return std::chrono::duration<double, std::micro>(hostEnd - start).count();
    }
    // The last frame until the worker's bots were done too (Worker), or the others stepped.
    double LastJoinedFrame() const { return m_lastJoined; }
    // The host's last frame in CPU time of this thread.
    double LastFrameCpu() const { return m_lastCpu; }

    size_t Bots() { return m_others == Others::BotSeats ? m_host->Static<BotSeats>().Count() : m_seats.size(); }
    size_t FiguresAlive() {
        Runtime::Scope scope(*m_host);
        PvpManager* pvp = PvpManager::Instance();
        return pvp ? pvp->PlayerList().size() : 0;
    }

private:
    void SeatOthersOnceInARoom() {
        const NetRoomInfo* room = m_host->Static<RoomClient>().CurrentRoom();
        if (!room) return;
        auto maker = Game::BotRuntimeMaker(m_options);
        for (int n = 1; n <= OTHERS; ++n) {
            auto seat = std::make_unique<BotSeat>(n, maker(n, BotSettings::DEFAULT_SKILL), room->Name);
            seat->Start(m_settings, NetSetup::FIRST_SCENE);
            m_seats.push_back(std::move(seat));
        }
    }
    void StepSeats() {
        for (auto& seat : m_seats) {
            auto start = Clock::now();
            seat->Step(float(FRAME_SECONDS));
            m_botFrames.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    void WorkerLoop() {
        for (;;) {
            m_go.acquire();
            if (m_quit) return;
            StepSeats();
            m_done.release();
        }
    }

    Others m_others;
    Logger m_serverLog;
    std::unique_ptr<RoomServerHost> m_server;
    GameOptions m_options;
    NetSettings m_settings;
    std::unique_ptr<Runtime> m_host;
    std::vector<std::unique_ptr<BotSeat>> m_seats;
    std::thread m_worker;
    std::binary_semaphore m_go{0};
    std::binary_semaphore m_done{0};
    bool m_quit = false;
    Clock::time_point m_nextFrame = Clock::now();
    double m_lastJoined = 0;
    double m_lastCpu = 0;

public:
    std::vector<double> m_botFrames;  // every bot frame stepped outside BotSeats, microseconds
};

double g_botlessP99 = 0;

void Measure(benchmark::State& state, Others others) {
    Royale royale(others);
    if (!royale.StartMatch()) {
        state.SkipWithError("the royale did not start within 60 s");
        return;
    }
    std::vector<double> frames, joined, cpu;
    for (auto _ : state) {
        double us = royale.Frame();
        frames.push_back(us);
        joined.push_back(royale.LastJoinedFrame());
        cpu.push_back(royale.LastFrameCpu());
        state.SetIterationTime(us / 1e6);
    }
    double p99 = Percentile(frames, 0.99);
    state.counters["host_frame_p50_us"] = Percentile(frames, 0.5);
    state.counters["host_frame_p99_us"] = p99;
    state.counters["host_frame_p90_us"] = Percentile(frames, 0.9);
    state.counters["host_frame_max_us"] = Percentile(frames, 1.0);
    state.counters["host_frame_cpu_p50_us"] = Percentile(cpu, 0.5);
    state.counters["host_frame_cpu_p99_us"] = Percentile(cpu, 0.99);
    if (others == Others::Worker) state.counters["frame_with_worker_joined_p99_us"] = Percentile(joined, 0.99);
    if (others == Others::Outside) {
        g_botlessP99 = p99;
        state.counters["all_five_stepped_p50_us"] = Percentile(joined, 0.5);
        state.counters["all_five_stepped_p99_us"] = Percentile(joined, 0.99);
        state.counters["one_bot_frame_p50_us"] = Percentile(royale.m_botFrames, 0.5);
        state.counters["one_bot_frame_p99_us"] = Percentile(royale.m_botFrames, 0.99);
    }
    if (others != Others::Outside && g_botlessP99 > 0) state.counters["p99_ratio_to_botless"] = p99 / g_botlessP99;
    state.counters["bots"] = double(royale.Bots());
    state.counters["figures_at_end"] = double(royale.FiguresAlive());
}

void HostFrame_RoyaleWithoutBots(benchmark::State& state) { Measure(state, Others::Outside); }
void HostFrame_RoyaleWith4Bots_MainThread_p99_le_2ms(benchmark::State& state) { Measure(state, Others::BotSeats); }
void HostFrame_RoyaleWith4Bots_OnAWorker(benchmark::State& state) { Measure(state, Others::Worker); }

BENCHMARK(HostFrame_RoyaleWithoutBots)->Iterations(MEASURED_FRAMES)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(HostFrame_RoyaleWith4Bots_MainThread_p99_le_2ms)
    ->Iterations(MEASURED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(HostFrame_RoyaleWith4Bots_OnAWorker)->Iterations(MEASURED_FRAMES)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
