// Soak: rooms of five bots against one knockoff-server for a long run, match after match.
// Claims checked: no participant is ever disconnected, and memory stays flat (the server's and
// the bot processes' resident sizes at the end against the first minute).
//
//   bot_soak [--rooms 200] [--rooms-per-process 4] [--seconds 600] [--sample 10]
//
// Starts knockoff-server on loopback, then worker processes of its own, each playing its rooms
// on one thread at 60 frames a second of real time. A room: a game runtime made as the program
// makes it, its figure played by the hazard driver, which creates a room of five and fills it
// with its four bots (BotSeats, the program's bot runtimes); after the match ends the game goes
// back to the menu (its bots leave and shut down) and plays the next match with four new bots.
// Every sample interval the workers print one line of counts; the parent adds the resident
// sizes and prints a summary at the end.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "apps/knockoff/BotRuntime.h"
#include "apps/knockoff/HeadlessBot.h"
#include "game/GameTypes.h"
#include "game/core/GameEvents.h"
#include "game/hud/UIManager.h"
#include "game/lobby/BotSeats.h"
#include "game/lobby/NetworkManager.h"
#include "modules/event_manager/EventManager.h"
#include "platform/assets/Assets.h"
#include "platform/net/RoomClient.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace Engine;
using Clock = std::chrono::steady_clock;
using QEventManager::EventManager;

constexpr double FRAME_SECONDS = 1.0 / 60.0;
constexpr double BACK_AFTER_SECONDS = 2.0;   // the finish screen shows this long before "Back to menu"
constexpr double MATCH_LIMIT_SECONDS = 150;  // a match that has not ended by then is left

// Resident set size of a process in KiB (0 when it is gone).
long ResidentKiB(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Counts {
    long matchesStarted = 0;
    long matchesEnded = 0;
    long matchesLeftUnfinished = 0;
    long botsAsked = 0;
    long disconnects = 0;   // of a game or of a bot: the server or the link dropped it
    long botsRefused = 0;   // a bot that did not get into its room
    long errors = 0;        // error lines of the games
};

// One game and its bots: create a room of five, fill it, play, go back, again.
class SoakRoom final : public RoomCallbacks {
public:
    SoakRoom(int index, uint16_t port, Counts& counts) : m_counts(counts) {
        GameOptions options;
        options.seed = unsigned(1000 + index);
        options.logLevel = LogLevel::Error;
        m_rt = std::make_unique<Runtime>(fmt::format("game {}", index));
        Runtime& rt = *m_rt;
        Runtime::Scope scope(rt);
        rt.Log().SetMinimumConsoleLevel(LogLevel::Error);
        rt.Log().AddSink([this](const LogEntry& entry) { Count(entry); });
        rt.Rand().Seed(*options.seed);
        rt.Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Game::BuildGameRegistry());
        CreateNullRenderer(rt);
        NetSettings settings;
        settings.kind = NetSettings::Kind::Udp;
        settings.host = "127.0.0.1";
        settings.port = port;
        RoomClient& client = rt.Static<RoomClient>();
        client.SetSettings(settings);
        NetworkManager::DeclareRemoteCalls(client);
        client.AddCallbackTarget(*this);
        rt.Static<BotSeats>().Provide(Game::BotRuntimeMaker(options), "Boot");
        rt.LoadSceneNow("Boot");
        Game::StartBot(rt, "hazard");
        EventManager::Instance().AddListener(EventManager::Delegate<&SoakRoom::OnGameEnded>(this));
    }
    ~SoakRoom() override {
        Runtime::Scope scope(*m_rt);
        EventManager::Instance().RemoveListener(EventManager::Delegate<&SoakRoom::OnGameEnded>(this));
        m_rt->Quit();
        m_rt.reset();
    }

    void Step(float delta) {
        m_rt->Step(delta);
        Runtime::Scope scope(*m_rt);
        RoomClient& client = m_rt->Static<RoomClient>();
        NetworkManager* network = NetworkManager::Instance();
        double now = m_rt->RealNow();
        if (m_rt->ActiveScene().name == "Menu" && network && client.GetState() == RoomClient::State::ConnectedToMaster) {
            network->currentGameMode = NetworkManager::GameMode::BATTLEROYALE;
            RoomOptions room;
            room.MaxPlayers = network->CapacityOf(NetworkManager::GameMode::BATTLEROYALE);
            client.CreateRoom("", room);  // a room of its own: no other game's host joins it
            m_filled = false;
        }
        if (client.InRoom() && client.IsMasterClient() && !m_filled && m_rt->ActiveScene().name == "Menu") {
            BotSeats& bots = m_rt->Static<BotSeats>();
            if (bots.FreeSeats() > 0) {
                m_filled = true;
                m_counts.botsAsked += bots.Fill();
            }
        }
        bool inMatch = m_rt->ActiveScene().name == "BattleRoyale";
        if (inMatch && m_matchStart < 0) {
            m_matchStart = now;
            m_endedAt = -1;
            ++m_counts.matchesStarted;
        }
        if (!inMatch) m_matchStart = -1;
        bool endedLongEnough = m_endedAt >= 0 && now - m_endedAt >= BACK_AFTER_SECONDS;
        bool tooLong = m_matchStart >= 0 && now - m_matchStart >= MATCH_LIMIT_SECONDS;
        if (inMatch && (endedLongEnough || tooLong) && !m_backPressed) {
            m_backPressed = true;
            if (tooLong && m_endedAt < 0) ++m_counts.matchesLeftUnfinished;
            if (UIManager* hud = UIManager::Instance()) hud->OnGameBackToMenuButtonClicked();
            else client.LeaveRoom();
        }
        if (!inMatch) m_backPressed = false;
    }

    void OnGameEnded(const GameEnded&) {
        if (m_endedAt >= 0) return;
        m_endedAt = m_rt->RealNow();
        ++m_counts.matchesEnded;
    }
    void OnDisconnected(DisconnectCause cause) override {
        if (cause != DisconnectCause::ClientDisconnect) ++m_counts.disconnects;
    }

private:
    void Count(const LogEntry& entry) {
        if (entry.text.find("lost its connection") != std::string::npos) ++m_counts.disconnects;
        if (entry.text.find("did not get into room") != std::string::npos) ++m_counts.botsRefused;
        if (entry.level >= LogLevel::Error) {
            ++m_counts.errors;
            std::fprintf(stderr, "%s\n", entry.text.c_str());
        }
    }

    Counts& m_counts;
    std::unique_ptr<Runtime> m_rt;
    bool m_filled = false;
    bool m_backPressed = false;
    double m_matchStart = -1;
    double m_endedAt = -1;
};

// A worker process: its rooms on one thread, a line of counts every sample interval.
int RunWorker(uint16_t port, int firstRoom, int rooms, double seconds, double sample) {
    Counts counts;
    std::vector<std::unique_ptr<SoakRoom>> list;
    for (int i = 0; i < rooms; ++i) list.push_back(std::make_unique<SoakRoom>(firstRoom + i, port, counts));
    auto start = Clock::now();
    auto last = start;
    auto nextSample = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sample));
    long frames = 0, lateFrames = 0;
    double worstFrame = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        auto now = Clock::now();
        float delta = std::chrono::duration<float>(now - last).count();
        last = now;
        for (auto& room : list) room->Step(delta);
        ++frames;
        double took = std::chrono::duration<double>(Clock::now() - now).count();
        worstFrame = std::max(worstFrame, took);
        if (took > FRAME_SECONDS) ++lateFrames;
        if (Clock::now() >= nextSample) {
            nextSample += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sample));
            double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            ::Testing::ChildProcess::WriteLine(fmt::format(
                "sample t={:.0f} rooms={} started={} ended={} unfinished={} bots_asked={} disconnects={} refused={} "
                "errors={} frames={} late_frames={} worst_frame_ms={:.1f} rss_kib={}",
                elapsed, rooms, counts.matchesStarted, counts.matchesEnded, counts.matchesLeftUnfinished,
                counts.botsAsked, counts.disconnects, counts.botsRefused, counts.errors, frames, lateFrames,
                worstFrame * 1000, ResidentKiB(getpid())));
            worstFrame = 0;
        }
        std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(FRAME_SECONDS)));
    }
    list.clear();
    return counts.disconnects == 0 ? 0 : 2;
}

long Field(const std::string& line, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(" " + name + "=(-?[0-9.]+)"))) return 0;
    return std::atol(m[1].str().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int rooms = 200;
    int perProcess = 4;
    double seconds = 600;
    double sample = 10;
    std::string serverProgram = KNOCKOFF_SERVER_EXECUTABLE;
    CLI::App app{"Rooms of five bots against one knockoff-server, match after match"};
    app.add_option("--rooms", rooms, "Rooms of five (a game and its four bots)")->check(CLI::Range(1, 1000));
    app.add_option("--rooms-per-process", perProcess, "Rooms each worker process plays on its one thread")
        ->check(CLI::Range(1, 100));
    app.add_option("--seconds", seconds, "How long")->check(CLI::PositiveNumber);
    app.add_option("--sample", sample, "Seconds between samples")->check(CLI::PositiveNumber);
    app.add_option("--server-program", serverProgram, "The knockoff-server executable");
    CLI11_PARSE(app, argc, argv);

    ::Testing::ChildProcess server;
    if (!server.Spawn(serverProgram, {"--bind", "127.0.0.1", "--port", "0", "--status-interval", "60"})) {
        std::fprintf(stderr, "cannot start %s: %s\n", serverProgram.c_str(), server.Error().c_str());
        return 1;
    }
    auto listening = server.WaitForMatch(std::regex("listening on [^:\\s]+:(\\d+)"), std::chrono::seconds(10),
                                         ::Testing::ChildProcess::Stream::Err);
    if (!listening) {
        std::fprintf(stderr, "the server never said where it listens\n%s\n", server.Transcript().c_str());
        return 1;
    }
    uint16_t port = uint16_t(std::stoi((*listening)[1]));
    std::printf("server pid %d on port %u; %d rooms, %d per process, %.0f s\n", int(server.Pid()), port, rooms,
                perProcess, seconds);
    std::fflush(stdout);

    std::vector<std::unique_ptr<::Testing::ChildProcess>> workers;
    for (int first = 0; first < rooms; first += perProcess) {
        int count = std::min(perProcess, rooms - first);
        auto worker = std::make_unique<::Testing::ChildProcess>();
        worker->Fork([=] { return RunWorker(port, first, count, seconds, sample); });
        workers.push_back(std::move(worker));
    }

    auto start = Clock::now();
    long firstServerRss = 0, lastServerRss = 0, maxServerRss = 0;
    long firstWorkerRss = 0, lastWorkerRss = 0;
    size_t seenLines = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds + 30) {
        std::this_thread::sleep_for(std::chrono::duration<double>(sample));
        long serverRss = ResidentKiB(server.Pid());
        long workerRss = 0;
        long started = 0, ended = 0, unfinished = 0, disconnects = 0, refused = 0, errors = 0, late = 0, frames = 0;
        bool anyRunning = false;
        for (auto& w : workers) {
            anyRunning = w->Running() || anyRunning;
            workerRss += ResidentKiB(w->Pid());
            auto lines = w->Lines();
            if (lines.empty()) continue;
            const std::string& line = lines.back();
            started += Field(line, "started");
            ended += Field(line, "ended");
            unfinished += Field(line, "unfinished");
            disconnects += Field(line, "disconnects");
            refused += Field(line, "refused");
            errors += Field(line, "errors");
            late += Field(line, "late_frames");
            frames += Field(line, "frames");
            seenLines = std::max(seenLines, lines.size());
        }
        if (seenLines == 1 && firstServerRss == 0) {
            firstServerRss = serverRss;
            firstWorkerRss = workerRss;
        }
        if (serverRss) lastServerRss = serverRss;
        if (workerRss) lastWorkerRss = workerRss;
        maxServerRss = std::max(maxServerRss, serverRss);
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("t=%.0f matches started %ld ended %ld unfinished %ld; disconnects %ld, bots refused %ld, errors %ld; "
                    "late frames %ld of %ld; server RSS %ld KiB (cpu %.1f s), workers RSS %ld KiB\n",
                    elapsed, started, ended, unfinished, disconnects, refused, errors, late, frames, serverRss,
                    server.CpuSeconds(), workerRss);
        std::fflush(stdout);
        if (!anyRunning) break;
    }
    int failed = 0;
    for (auto& w : workers) {
        auto status = w->Wait(std::chrono::seconds(30));
        if (!status || !status->Exited() || status->code != 0) ++failed;
        std::string err = w->Text(::Testing::ChildProcess::Stream::Err);
        if (!err.empty()) std::printf("worker %d stderr:\n%s\n", int(w->Pid()), err.substr(0, 2000).c_str());
    }
    std::printf("summary: %zu workers, %d failed or reported disconnects; server RSS first sample %ld KiB, last %ld "
                "KiB, max %ld KiB; workers RSS first sample %ld KiB, last %ld KiB\n",
                workers.size(), failed, firstServerRss, lastServerRss, maxServerRss, firstWorkerRss, lastWorkerRss);
    std::string serverLog = server.Text(::Testing::ChildProcess::Stream::Err);
    std::printf("server log tail:\n%s\n", serverLog.substr(serverLog.size() > 3000 ? serverLog.size() - 3000 : 0).c_str());
    server.Stop(SIGINT);  // at once: SIGTERM would drain
    return failed == 0 ? 0 : 1;
}
