// Budgets: LogEvent of the product-analytics SDK that uploads, as the analytics module's adapter
// calls it for every event (clear the user properties, set 49 of them, log an event with three
// entries), stays within the module's 5 us per event on the frame thread, the outbox write
// included. Reported beside it: the time until such a record is durable in the outbox, and one
// upload of 30 events to the local collector (log, commit, one request, delete), quiet and while
// 20 connections send their heads a byte every 100 ms and 500 more sit idle (the honest upload
// must stay within 2x the quiet figure).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "apps/knockoff-collector/Collector.h"
#include "platform/runtime/Log.h"
#include "platform/sdk/HttpProductAnalyticsSdk.h"

namespace {

using Engine::ValueDictionary;

std::filesystem::path TempDir(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The user properties of a product-analytics event in the module's pipeline once install
// parameters are in: the module's 17, a game's 2, the consent module's 3, two attribution
// snapshots (8 + 11) and 5 conversion keys.
ValueDictionary UserProperties() {
    ValueDictionary d;
    d.Add("app", "Knockoff");
    d.Add("uuid", "0ac5176d-76e8-435b-9de8-47a64162efee");
    d.Add("idfa_gaid", "38400000-8cf0-11bd-b23e-10b96e40000d");
    d.Add("cohort_day", "2026-12-22");
    d.Add("cohort_day_number", 356);
    d.Add("cohort_year_number", 2026);
    d.Add("cohort_weekday", 2);
    d.Add("cohort_week_number", 52);
    d.Add("start_version", "0.1.0");
    d.Add("device_type", "phone");
    d.Add("app_version", "0.1.0");
    d.Add("session", 12);
    d.Add("days_after_install", 3);
    d.Add("active_days_after_install", 2);
    d.Add("time_spent_in_game", 4211);
    d.Add("install_parameters_updated", "2026-12-22");
    d.Add("analytics_module_version", "2.7.7");
    d.Add("favourite_mode", "battle_royale");
    d.Add("matches_played", 41);
    d.Add("tos_accepted", true);
    d.Add("personalized_ads", false);
    d.Add("tracking_allowed", true);
    for (const char* suffix : {"init", "act"}) {
        for (const char* field : {"adid", "network", "adgroup", "campaign", "creative", "clickLabel", "trackerName",
                                  "trackerToken"})
            d.Add(std::string("adjust_") + field + "_" + suffix, std::string("value-of-") + field);
    }
    d.Add("adjust_costType_act", "CPI");
    d.Add("adjust_costAmount_act", 0.42);
    d.Add("adjust_costCurrency_act", "USD");
    d.Add("media_source", "googleadwords_int");
    d.Add("campaign", "campaign-knockoff-launch");
    d.Add("af_siteid", "adgroup-2026-winter");
    d.Add("adset", "adgroup-2026-winter");
    d.Add("af_ad", "creative-ragdoll-video-15s");
    return d;
}

struct Setup {
    std::filesystem::path dir;
    Engine::Logger log;
    std::unique_ptr<Engine::HttpProductAnalyticsSdk> sdk;

    Setup(const char* name, const std::string& url, int batchSize = 30) : dir(TempDir(name)) {
        log.SetConsole(false);
        Engine::HttpUploadConfig config;
        config.endpoint = url;
        config.outboxFile = dir / "outbox.db";
        config.deviceId = "0ac5176d-76e8-435b-9de8-47a64162efee";
        config.appVersion = "0.1.0";
        config.batchSize = batchSize;
        config.flushIntervalSeconds = 3600;
        // The pipeline's cost is measured here, not the endpoint's rate per device.
        config.eventsPerSecondPerDevice = 1e9;
        std::string error;
        auto endpoint = Engine::HttpEndpoint::Parse(url, error);
        sdk = std::make_unique<Engine::HttpProductAnalyticsSdk>(config, *endpoint, log);
    }
    ~Setup() {
        sdk.reset();
        std::filesystem::remove_all(dir);
    }
};

// What the adapter does for every event.
void OneEvent(Engine::HttpProductAnalyticsSdk& sdk, const ValueDictionary& user, const ValueDictionary& data) {
    sdk.ClearUserProperties();
    sdk.SetUserProperties(user);
    sdk.LogEvent("MATCH_COMPLETED", data);
}

void BM_LogEvent_49UserProperties_FrameThread_at_most_5us(benchmark::State& state) {
    // No key is given, so nothing is sent: the writer's thread commits while the frame thread logs.
    Setup setup("knockoff-http-bench-log", "http://127.0.0.1:9/2/httpapi");
    ValueDictionary user = UserProperties();
    ValueDictionary data{{"mode", "battle_royale"}, {"placement", 2}, {"duration", 94.5}};
    for (int i = 0; i < 200; ++i) OneEvent(*setup.sdk, user, data);
    setup.sdk->WaitUntilStored(std::chrono::seconds(60));
    // A game logs a few events a frame, and the writer commits them between frames. Back to back
    // the frame thread would outrun the writer, and every record would take a fresh buffer
    // instead of a returned one: so every 64 events (untimed) the writer catches up.
    int64_t n = 0;
    for (auto _ : state) {
        OneEvent(*setup.sdk, user, data);
        if (++n % 64 == 0) {
            state.PauseTiming();
            setup.sdk->WaitUntilStored(std::chrono::seconds(60));
            state.ResumeTiming();
        }
    }
    bool stored = setup.sdk->WaitUntilStored(std::chrono::seconds(120));  // after the timed loop
    if (!stored) state.SkipWithError("the records did not reach the outbox");
    state.counters["outbox_records"] = double(setup.sdk->OutboxCount());
}
BENCHMARK(BM_LogEvent_49UserProperties_FrameThread_at_most_5us)->Unit(benchmark::kMicrosecond);

void BM_LogEvent_UntilDurableInTheOutbox(benchmark::State& state) {
    Setup setup("knockoff-http-bench-durable", "http://127.0.0.1:9/2/httpapi");
    ValueDictionary user = UserProperties();
    ValueDictionary data{{"mode", "battle_royale"}, {"placement", 2}, {"duration", 94.5}};
    for (auto _ : state) {
        OneEvent(*setup.sdk, user, data);
        if (!setup.sdk->WaitUntilStored(std::chrono::seconds(60))) state.SkipWithError("not stored");
    }
}
BENCHMARK(BM_LogEvent_UntilDurableInTheOutbox)->Unit(benchmark::kMicrosecond);

// Connections that hold the collector's slots: SLOW send a head a byte every 100 ms, IDLE
// connect and send nothing; each is opened again once the collector closes it.
class Attackers {
public:
    Attackers(int port, int slow, int idle) : m_port(port) {
        for (int i = 0; i < slow + idle; ++i) m_connections.push_back({Connect(), i < slow});
        m_thread = std::thread([this] { Run(); });
    }
    ~Attackers() {
        m_stop = true;
        m_thread.join();
        for (auto& c : m_connections) ::close(c.fd);
    }
    int64_t Reopened() const { return m_reopened; }

private:
    struct Connection {
        int fd;
        bool slow;
    };
    int Connect() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }
    void Run() {
        const std::string head = "POST /2/httpapi HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(4000, 'a');
        size_t at = 0;
        while (!m_stop) {
            for (auto& c : m_connections) {
                char byte;
                bool closed = ::recv(c.fd, &byte, 1, MSG_DONTWAIT) == 0;
                if (c.slow && !closed)
                    closed = ::send(c.fd, head.data() + at % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                             errno != EAGAIN && errno != ENOTCONN;
                if (closed) {
                    ::close(c.fd);
                    c.fd = Connect();
                    ++m_reopened;
                }
            }
            ++at;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int m_port;
    std::vector<Connection> m_connections;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_reopened{0};
    std::thread m_thread;
};

void Upload30Events(benchmark::State& state, int slow, int idle) {
    auto dir = TempDir("knockoff-http-bench-collector");
    Collector::Options options;
    options.port = 0;
    options.out = (dir / "events.jsonl").string();
    options.quiet = true;
    Collector::Server collector(options);
    std::string error;
    if (!collector.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::unique_ptr<Attackers> attackers;
    if (slow + idle > 0) {
        attackers = std::make_unique<Attackers>(collector.Port(), slow, idle);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every attacker connected
    }
    {
        Setup setup("knockoff-http-bench-upload", collector.Url(), 30);
        setup.sdk->Init("bench-key-0001");
        ValueDictionary user = UserProperties();
        ValueDictionary data{{"mode", "battle_royale"}, {"placement", 2}, {"duration", 94.5}};
        for (auto _ : state) {
            for (int i = 0; i < 30; ++i) OneEvent(*setup.sdk, user, data);
            setup.sdk->UploadEvents();
            if (!setup.sdk->WaitUntilDelivered(std::chrono::seconds(60))) state.SkipWithError("not delivered");
        }
        auto stats = setup.sdk->UploadStats();
        state.counters["requests_per_upload"] = double(stats.requests) / double(state.iterations());
    }
    if (attackers) state.counters["attackers_reopened"] = double(attackers->Reopened());
    attackers.reset();
    collector.Stop();
    std::filesystem::remove_all(dir);
}

void BM_Upload30Events_LocalCollector(benchmark::State& state) { Upload30Events(state, 0, 0); }
BENCHMARK(BM_Upload30Events_LocalCollector)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Upload30Events_20SlowSenders500Idle_within_2x_quiet(benchmark::State& state) { Upload30Events(state, 20, 500); }
BENCHMARK(BM_Upload30Events_20SlowSenders500Idle_within_2x_quiet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
