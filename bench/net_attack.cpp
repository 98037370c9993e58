// Figures: honest clients of knockoff-server (its own process, on loopback) while it is attacked.
//  - A flood of 5,000 half-open connection requests a second from one UDP socket: every honest
//    connect succeeds, within 2x its time on a quiet server.
//  - A participant squatting its room's buffer with tiny buffered calls: those who join later
//    still get the host's object and its setup call.
//  - Connection slots squatted from one address (1,024 sockets x 4 peers that complete their
//    handshake and Hello, then idle): every honest connect succeeds within the game's 3 s.
//  - Half-open requests from 199 loopback addresses (127.0.0.2 ..., 4 sockets each, 6,368 a
//    second in all): every honest connect succeeds within the game's 3 s.
//  - All: a relayed remote call's p99 stays within 2x the quiet figure.
// KNOCKOFF_BENCH_SERVER_EXECUTABLE names another knockoff-server to measure (an older build, to compare with);
// it runs with its defaults, as an operator would start it.
//
// Each phase starts a server of its own. A probe pair in a room of its own calls each other
// ("ProbeRPC", reliable) every 50 ms from a thread of its own and times the trips with one clock.
// On the main thread a host connects, opens a room of 5 and (after the squatter's flood, in that
// phase) creates its object with a buffered setup call; then late joiners connect, join and check
// what the room replayed to them; more clients connect to time the connects. Everything has a
// deadline.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/net/EnetTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/runtime/Log.h"
#include "tests/platform/net/ConnectFlood.h"
#include "bench/support/ServerBench.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/platform/net/SlotSquatter.h"

namespace {

namespace pb = knockoff::net;
using Clock = std::chrono::steady_clock;

double Seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// ---- clients ----

struct Client {
    std::unique_ptr<Engine::RoomConnection> connection;
    bool welcomed = false;
    bool gone = false;
    std::string room;
    uint32_t actor = 0;
    std::vector<pb::ServerMessage> afterJoin;  // what the room replayed and relayed since joining
    std::function<void(const pb::ServerMessage&)> onMessage;

    Client(uint16_t port, Engine::Logger& log) {
        connection = std::make_unique<Engine::RoomConnection>(
            std::make_unique<Engine::EnetClientTransport>("127.0.0.1", port), log);
        connection->SetHandlers({
            [this] { welcomed = true; },
            [this](Engine::DisconnectCause) { gone = true; },
            [this](const pb::ServerMessage& m, Engine::Channel) {
                if (m.has_joined()) {
                    room = m.joined().room().name();
                    actor = m.joined().actor();
                    afterJoin.clear();
                } else if (!room.empty() && afterJoin.size() < 100000) {
                    afterJoin.push_back(m);
                }
                if (onMessage) onMessage(m);
            },
        });
    }
    // Services until `done` or the deadline; whether it came to hold.
    bool Until(const std::function<bool()>& done, double seconds) {
        double deadline = Seconds() + seconds;
        while (!done() && !gone && Seconds() < deadline) connection->Service(1);
        return done();
    }
};

struct Probe {
    std::vector<double> trips;  // one way, seconds
    bool ready = false;
};

// Two clients in a room of their own calling each other every 50 ms until `stop`.
void RunProbe(uint16_t port, Engine::Logger& log, std::atomic<bool>& stop, Probe& probe, std::mutex& lock) {
    Client a(port, log), b(port, log);
    a.connection->Connect();
    b.connection->Connect();
    auto both = [&](const std::function<bool()>& done, double seconds) {
        double deadline = Seconds() + seconds;
        while (!done() && Seconds() < deadline) {
            a.connection->Service(0);
            b.connection->Service(1);
        }
        return done();
    };
    if (!both([&] { return a.welcomed && b.welcomed; }, 10)) return;
    a.connection->CreateRoom("probe", 2);
    if (!both([&] { return !a.room.empty(); }, 10)) return;
    b.connection->JoinRandomRoom(2);
    if (!both([&] { return !b.room.empty(); }, 10)) return;
    std::map<int32_t, double> sentAt;
    auto receive = [&](const pb::ServerMessage& m) {
        if (!m.has_rpc() || m.rpc().args_size() != 1) return;
        auto it = sentAt.find(m.rpc().args(0).int_value());
        if (it == sentAt.end()) return;
        std::lock_guard<std::mutex> guard(lock);
        probe.trips.push_back(Seconds() - it->second);
        sentAt.erase(it);
    };
    a.onMessage = receive;
    b.onMessage = receive;
    {
        std::lock_guard<std::mutex> guard(lock);
        probe.ready = true;
    }
    int32_t seq = 0;
    double next = Seconds();
    while (!stop.load()) {
        if (Seconds() >= next) {
            next += 0.05;
            for (Client* c : {&a, &b}) {
                pb::Value arg;
                arg.set_int_value(++seq);
                sentAt[seq] = Seconds();
                c->connection->RemoteCall(1, "ProbeRPC", pb::RPC_TARGET_OTHERS, std::span(&arg, 1));
                c->connection->Transport().Flush();
            }
        }
        a.connection->Service(0);
        b.connection->Service(1);
    }
}

// A guest of the host's room sending tiny buffered calls at `perSecond` for `seconds`, then
// staying in the room until `stop` (a leaver's buffered calls leave with it).
void RunSquatter(uint16_t port, Engine::Logger& log, double perSecond, double seconds, std::atomic<int>& sent,
                 std::atomic<bool>& inRoom, std::atomic<bool>& stop) {
    Client squatter(port, log);
    squatter.connection->Connect();
    if (!squatter.Until([&] { return squatter.welcomed; }, 10)) return;
    squatter.connection->JoinRandomRoom(5);
    if (!squatter.Until([&] { return !squatter.room.empty(); }, 10)) return;
    inRoom = true;
    double start = Seconds();
    double next = start;
    while (!stop.load() && !squatter.gone) {
        if (Seconds() >= next && Seconds() - start < seconds) {
            next += 1.0 / perSecond;
            squatter.connection->RemoteCall(7, "TinyRPC", pb::RPC_TARGET_ALL_BUFFERED);
            ++sent;
        }
        squatter.connection->Service(1);
    }
    inRoom = false;
}

// ---- phases ----

enum class Attack { None, HalfOpenFlood, BufferSquat, SlotSquat, ManyAddressFlood };

struct PhaseResult {
    std::string error;
    int connects = 0, connected = 0;
    std::vector<double> connectTimes;
    bool hostInRoom = false;
    int lateJoiners = 0, sawHostsObject = 0, sawHostsSetup = 0;
    int squatterCalls = 0;
    uint64_t floodSent = 0;
    int squattersIn = 0, squattersTurnedAway = 0;
    std::vector<double> trips;
};

constexpr int LATE_JOINERS = 3;
constexpr int TIMED_CONNECTS = 20;
constexpr double FLOOD_RATE = 5000;
constexpr double SQUAT_RATE = 100;
constexpr double SQUAT_SECONDS = 25;
constexpr double MIN_PROBE_SECONDS = 30;  // for a p99 of some 1,200 calls
constexpr int SQUAT_SOCKETS = 1024, SQUAT_PEERS_PER_SOCKET = 4;
constexpr int FLOOD_ADDRESSES = 199, FLOOD_SOCKETS_PER_ADDRESS = 4;
constexpr double MANY_ADDRESS_FLOOD_RATE = 6368;

// Half-open requests from many sockets of many loopback addresses, round robin from one thread.
class ManyAddressFlood {
public:
    bool Open(uint16_t port) {
        for (int a = 0; a < FLOOD_ADDRESSES; ++a)
            for (int s = 0; s < FLOOD_SOCKETS_PER_ADDRESS; ++s) {
                m_floods.push_back(std::make_unique<Engine::NetTest::ConnectFlood>());
                if (!m_floods.back()->Open(fmt::format("127.0.0.{}", 2 + a), "127.0.0.1",
                                           port))
                    return false;
            }
        return true;
    }
    void Start(double perSecond, double maxSeconds) {
        m_thread = std::thread([this, perSecond, maxSeconds] {
            double start = Seconds(), sent = 0;
            size_t next = 0;
            while (!m_stop.load() && Seconds() - start < maxSeconds) {
                for (double owed = (Seconds() - start) * perSecond; sent < owed; ++sent) {
                    m_floods[next]->Burst(1);
                    next = (next + 1) % m_floods.size();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    uint64_t Sent() const {
        uint64_t n = 0;
        for (auto& f : m_floods) n += f->Sent();
        return n;
    }
    ~ManyAddressFlood() { Stop(); }

private:
    std::vector<std::unique_ptr<Engine::NetTest::ConnectFlood>> m_floods;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The squatters' thousand sockets and more are past the usual soft limit of descriptors.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Connects a fresh client; the time it took, or -1 when it did not get in within 10 s.
double TimedConnect(Client& client) {
    double start = Seconds();
    client.connection->Connect();
    if (!client.Until([&] { return client.welcomed; }, 10)) return -1;
    return Seconds() - start;
}

PhaseResult RunPhase(Attack attack) {
    PhaseResult result;
    RaiseFileLimit();
    Engine::NetTest::ServerProcess server;
    if (!server.Start(Bench::ServerExecutable(KNOCKOFF_SERVER_EXECUTABLE), {"--status-interval", "0"})) {
        result.error = "the server did not start";
        return result;
    }
    uint16_t port = server.WaitForPort();
    if (port == 0) {
        result.error = "the server did not say its port";
        return result;
    }
    Engine::Logger log;
    log.SetConsole(false);
    std::mutex lock;
    Probe probe;
    std::atomic<bool> stop{false};
    std::thread probeThread([&] { RunProbe(port, log, stop, probe, lock); });
    auto stopAll = [&] {
        stop = true;
        probeThread.join();
    };
    double deadline = Seconds() + 10;
    while (Seconds() < deadline) {
        std::lock_guard<std::mutex> guard(lock);
        if (probe.ready) break;
    }
    double probeStart = Seconds();

    Engine::NetTest::ConnectFlood flood;
    if (attack == Attack::HalfOpenFlood) {
        if (!flood.Open("127.0.0.1", "127.0.0.1", port)) {
            result.error = "no flood socket";
            stopAll();
            return result;
        }
        flood.Start(FLOOD_RATE, 120);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // every slot it could take is taken
    }
    ManyAddressFlood manyFlood;
    if (attack == Attack::ManyAddressFlood) {
        if (!manyFlood.Open(port)) {
            result.error = "no flood sockets (127.0.0.2 ... on loopback)";
            stopAll();
            return result;
        }
        manyFlood.Start(MANY_ADDRESS_FLOOD_RATE, 120);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    Engine::NetTest::SlotSquatter squatters;
    if (attack == Attack::SlotSquat) {
        if (!squatters.Open("127.0.0.2", port, SQUAT_SOCKETS, SQUAT_PEERS_PER_SOCKET)) {
            result.error = "no squatter sockets";
            stopAll();
            return result;
        }
        squatters.Start(120);
        // Until every attempt has been let in or has ended (ENet's clients retry a refused
        // attempt for several seconds), at most 20 s.
        const int attempts = SQUAT_SOCKETS * SQUAT_PEERS_PER_SOCKET;
        double until = Seconds() + 20;
        while (Seconds() < until && squatters.Welcomed() + squatters.Gone() < attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    Client host(port, log);
    ++result.connects;
    double hostTime = TimedConnect(host);
    if (hostTime >= 0) {
        ++result.connected;
        result.connectTimes.push_back(hostTime);
    }
    host.connection->CreateRoom("match", 5);
    result.hostInRoom = host.Until([&] { return !host.room.empty(); }, 10);

    std::atomic<int> squatted{0};
    std::atomic<bool> squatterIn{false};
    std::thread squatter;
    if (attack == Attack::BufferSquat && result.hostInRoom) {
        squatter = std::thread([&] { RunSquatter(port, log, SQUAT_RATE, SQUAT_SECONDS, squatted, squatterIn, stop); });
        host.Until([&] { return squatterIn.load(); }, 10);
        host.Until([] { return false; }, SQUAT_SECONDS + 1);  // the squatter has had its go
    }
    if (result.hostInRoom) {
        pb::CreateObject object;
        object.set_template_name("Player");
        object.add_view_ids(1001);
        host.connection->CreateObject(object);
        host.connection->RemoteCall(1001, "SetupRPC", pb::RPC_TARGET_ALL_BUFFERED);
        host.Until([] { return false; }, 0.2);
    }
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < TIMED_CONNECTS; ++i) {
        clients.push_back(std::make_unique<Client>(port, log));
        Client& c = *clients.back();
        ++result.connects;
        double t = TimedConnect(c);
        if (t < 0) continue;
        ++result.connected;
        result.connectTimes.push_back(t);
        if (i >= LATE_JOINERS || !result.hostInRoom) continue;
        ++result.lateJoiners;
        c.connection->JoinRandomRoom(5);
        // The replay follows the JoinedRoom in order: the host's setup call is the last of it.
        auto has = [&](bool setup) {
            for (auto& m : c.afterJoin) {
                if (!setup && m.has_object_created() && m.object_created().object().view_ids(0) == 1001) return true;
                if (setup && m.has_rpc() && m.rpc().method() == "SetupRPC") return true;
            }
            return false;
        };
        c.Until([&] { return c.room == "match" && has(true); }, 5);
        result.sawHostsObject += has(false);
        result.sawHostsSetup += has(true);
        host.connection->Service(0);
    }
    while (Seconds() < probeStart + MIN_PROBE_SECONDS) {
        host.connection->Service(5);
        for (auto& c : clients) c->connection->Service(0);
    }
    if (squatter.joinable()) {
        stop = true;
        squatter.join();
    }
    result.squatterCalls = squatted.load();
    result.floodSent = flood.Sent() + manyFlood.Sent();
    flood.Stop();
    manyFlood.Stop();
    result.squattersIn = squatters.Welcomed();
    result.squattersTurnedAway = squatters.Refused();
    squatters.Stop();
    stopAll();
    {
        std::lock_guard<std::mutex> guard(lock);
        result.trips = probe.trips;
    }
    server.Stop(SIGINT, std::chrono::seconds(5));  // at once: SIGTERM would drain
    return result;
}

void Report(benchmark::State& state, const PhaseResult& r) {
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    state.counters["connects"] = r.connects;
    state.counters["connected"] = r.connected;
    state.counters["connect_p50_ms"] = Bench::Percentile(r.connectTimes, 0.5) * 1e3;
    state.counters["connect_max_ms"] = r.connectTimes.empty() ? -1 : *std::max_element(r.connectTimes.begin(), r.connectTimes.end()) * 1e3;
    state.counters["host_in_room"] = r.hostInRoom;
    state.counters["late_joiners"] = r.lateJoiners;
    state.counters["saw_hosts_object"] = r.sawHostsObject;
    state.counters["saw_hosts_setup"] = r.sawHostsSetup;
    state.counters["rpc_p50_us"] = Bench::Percentile(r.trips, 0.5) * 1e6;
    state.counters["rpc_p99_us"] = Bench::Percentile(r.trips, 0.99) * 1e6;
    state.counters["rpc_samples"] = double(r.trips.size());
    if (r.floodSent) state.counters["flood_sent"] = double(r.floodSent);
    if (r.squattersIn || r.squattersTurnedAway) {
        state.counters["squatters_in"] = r.squattersIn;
        state.counters["squatters_turned_away"] = r.squattersTurnedAway;
    }
    state.counters["connects_over_3s"] =
        double(std::count_if(r.connectTimes.begin(), r.connectTimes.end(), [](double t) { return t > 3.0; }) +
               (r.connects - r.connected));
    if (r.squatterCalls) state.counters["squatter_calls"] = r.squatterCalls;
}

void BM_Phase(benchmark::State& state, Attack attack) {
    PhaseResult r;
    for (auto _ : state) r = RunPhase(attack);
    Report(state, r);
}

struct Phase {
    const char* name;
    Attack attack;
};
// In the order they run, the quiet one first: the figure the others are read against.
constexpr Phase PHASES[] = {
    {"BM_Quiet_HonestConnectsJoinsAndCalls", Attack::None},
    {"BM_SlotSquat1024x4OneAddress_EveryConnectWithin3s_RpcP99Within2x", Attack::SlotSquat},
    {"BM_HalfOpenFlood199Addresses6368PerSecond_EveryConnectWithin3s_RpcP99Within2x", Attack::ManyAddressFlood},
    {"BM_HalfOpenFlood5000PerSecondOneSocket_EveryConnectWithin2xQuiet_RpcP99Within2x", Attack::HalfOpenFlood},
    {"BM_BufferSquatter_LateJoinersGetTheHostsObjects_RpcP99Within2x", Attack::BufferSquat},
};

}  // namespace

int main(int argc, char** argv) {
    for (const Phase& phase : PHASES)
        benchmark::RegisterBenchmark(phase.name, BM_Phase, phase.attack)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
