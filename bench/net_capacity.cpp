// Budgets: 400 rooms x 5 clients (2,000), each streaming one 17-body state message at 20 Hz: the
// room server (knockoff-server, its own process, one thread) keeps up using at most one core and
// delivers every message to the other 4 of its room; a relayed remote call spends at most 1 ms
// (p99) between its sender and its receiver under that load.
//
// This program is the load generator for two servers: knockoff-server, and bare_relay (the least a
// relay can do: forward each message's bytes to the room mates) as the baseline, each a child
// process on loopback. Generator threads each drive a share of the clients through one ENet host.
// KNOCKOFF_BENCH_SERVER_CPUS (a list such as "2" or "2,3") pins the server to cores of its own;
// run the program itself under `taskset` on other cores. Two probe clients in a room
// of their own send each other remote calls every 20 ms and time them with one clock (same
// process): the figure contains both loopback hops and the probe's own polling, so it bounds the
// server's share from above. The server's CPU comes from /proc/<pid>/stat over the measured
// window. Everything is bounded: connection phase, warm-up, window and drain have deadlines.

#include <benchmark/benchmark.h>

#include <enet/enet.h>
#include <httplib.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Protocol.h"
#include "platform/net/StateStream.h"
#include "platform/net/proto/room.pb.h"
#include "bench/support/ServerBench.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/support/SocketDrops.h"

namespace {

namespace pb = knockoff::net;
using SteadyClock = std::chrono::steady_clock;

constexpr int BODIES = 17;
constexpr double SEND_INTERVAL = 0.05;  // 20 Hz
constexpr int ROOM_SIZE = 5;
// Few threads, each asleep in its socket wait between its sends and receipts: a generator that
// spins on its host takes the cores its own probe and the server's wake-ups need, and then the
// server that answers fastest looks best for the wrong reason.
// KNOCKOFF_BENCH_GENERATOR_THREADS overrides it (one thread for each core the generator has).
int GeneratorThreads() {
    const char* text = std::getenv("KNOCKOFF_BENCH_GENERATOR_THREADS");
    int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 4;
}
constexpr double PROBE_INTERVAL = 0.02;

double Seconds() { return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count(); }
// A socket wait that ends no earlier than `until` (ENet waits in whole milliseconds): a send is
// at most a millisecond late, the same for both servers.
enet_uint32 WaitMilliseconds(double until) {
    double ms = std::ceil((until - Seconds()) * 1000.0);
    return ms > 0 ? enet_uint32(std::min(ms, 50.0)) : 0;
}

// ---- the server process ----

// KnockoffMetrics: knockoff-server counting for --metrics, scraped every second as Prometheus would.
enum class ServerKind : int { Knockoff = 0, Bare = 1, KnockoffMetrics = 2 };

const char* KindName(ServerKind kind) {
    if (kind == ServerKind::KnockoffMetrics) return "knockoff-server --metrics";
    return kind == ServerKind::Bare ? "bare_relay" : "knockoff-server";
}

// Cores from a list such as "2", "2,3" or "2-4"; empty when unset or unreadable.
std::vector<int> CoresFromEnv(const char* name) {
    std::vector<int> cores;
    const char* text = std::getenv(name);
    if (!text) return cores;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        int first = 0, last = 0;
        if (std::sscanf(item.c_str(), "%d-%d", &first, &last) == 2) {
            for (int c = first; c <= last; ++c) cores.push_back(c);
        } else if (std::sscanf(item.c_str(), "%d", &first) == 1) {
            cores.push_back(first);
        }
    }
    return cores;
}

bool Pin(pid_t pid, const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

// The server under load as a child process, with the figures the report needs.
class CapacityServer {
public:
    explicit CapacityServer(ServerKind kind) : m_kind(kind) {}

    // 500 clients share each generator's socket and all connect at once, and the probe pair calls
    // 50 times a second each way: the limits on half-open connections per socket and on a room's
    // messages, made for people, are opened for this load.
    bool Start() {
        std::vector<std::string> args = {"--status-interval", "4", "--max-peers", "4095", "--max-half-open", "4095",
                                         "--max-half-open-per-address", "4095", "--max-half-open-per-source", "4095",
                                         "--max-peers-per-address", "4095", "--reserved-new-addresses", "0",
                                         "--room-rate-per-seat", "200", "--room-burst-per-seat", "400"};
        if (m_kind == ServerKind::KnockoffMetrics) args.insert(args.end(), {"--metrics", "0"});
        bool started = m_kind == ServerKind::Bare
                           ? m_server.Start(KNOCKOFF_BARE_RELAY_EXECUTABLE, {"--max-peers", "4095"})
                           : m_server.Start(Bench::ServerExecutable(KNOCKOFF_SERVER_EXECUTABLE), args);
        if (!started) return false;
        std::vector<int> cores = CoresFromEnv("KNOCKOFF_BENCH_SERVER_CPUS");
        if (!cores.empty() && !Pin(m_server.Pid(), cores)) std::fprintf(stderr, "could not pin the server\n");
        return true;
    }
    uint16_t WaitForPort() { return m_server.WaitForPort(); }
    // User plus system CPU seconds so far.
    double CpuSeconds() const { return m_server.Child().CpuSeconds(); }
    int Threads() const { return m_server.Child().Threads(); }
    // The server's latest "status:" line.
    std::string LastStatus() const {
        std::string last;
        for (const std::string& line : m_server.Child().Lines(Engine::NetTest::ServerProcess::Stream::Err))
            if (line.find("status:") != std::string::npos) last = line;
        return last;
    }
    // SIGINT: at once (SIGTERM would drain, waiting for the rooms the generator leaves behind).
    void Stop() { m_server.Stop(SIGINT, std::chrono::seconds(5)); }
    // The metrics port from the server's log (0: none).
    uint16_t MetricsPort() {
        static const std::regex line("metrics on http://[^ ]+:(\\d+)/metrics");
        auto groups = m_server.Child().WaitForMatch(line, std::chrono::seconds(10), Engine::NetTest::ServerProcess::Stream::Err);
        return groups ? uint16_t(std::stoi((*groups)[1])) : 0;
    }

private:
    ServerKind m_kind;
    Engine::NetTest::ServerProcess m_server;
};

// ---- generator clients ----

enum class Phase { Connecting, Greeting, Joining, InRoom };

struct Client {
    int index = 0;
    bool creator = false;
    ENetPeer* peer = nullptr;
    Phase phase = Phase::Connecting;
    uint32_t actor = 0;
    std::string room;
    int others = 0;  // participants besides this one
    double offset = 0;  // server clock minus ours
    double nextSend = 0;
    uint64_t sent = 0, received = 0;
    uint64_t sentInWindow = 0, receivedInWindow = 0;
};

enum class Stage : int { Connect, CreateRooms, FillRooms, Stream, Drain, Stop };

struct Shared {
    uint16_t port = 0;
    // The bare relay forwards the clients' own messages; the room server sends its own.
    bool bare = false;
    std::atomic<int> stage{int(Stage::Connect)};
    std::atomic<bool> window{false};
    std::atomic<int> welcomed{0}, joined{0}, failures{0};
};

void SendMessage(ENetPeer* peer, const pb::ClientMessage& message, bool reliable) {
    std::string bytes = message.SerializeAsString();
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
}

class GeneratorThread {
public:
    GeneratorThread(Shared& shared, int first, int count) : m_shared(shared) {
        for (int i = 0; i < count; ++i) {
            Client c;
            c.index = first + i;
            c.creator = c.index % ROOM_SIZE == 0;
            m_clients.push_back(c);
        }
    }
    ~GeneratorThread() {
        if (m_host) enet_host_destroy(m_host);
    }

    void Run() {
        m_host = enet_host_create(nullptr, m_clients.size() + 8, Engine::CHANNEL_COUNT, 0, 0);
        if (!m_host) {
            ++m_shared.failures;
            return;
        }
        enet_socket_set_option(m_host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
        enet_socket_set_option(m_host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = m_shared.port;
        for (auto& c : m_clients) {
            c.peer = enet_host_connect(m_host, &address, Engine::CHANNEL_COUNT, 0);
            c.peer->data = &c;
        }
        bool created = false, filled = false;
        while (Stage(m_shared.stage.load()) != Stage::Stop) {
            Stage stage = Stage(m_shared.stage.load());
            if (stage >= Stage::CreateRooms && !created) {
                created = true;
                for (auto& c : m_clients)
                    if (c.creator) CreateRoom(c);
            }
            if (stage >= Stage::FillRooms && !filled) {
                filled = true;
                for (auto& c : m_clients)
                    if (!c.creator) JoinRoom(c);
            }
            // Until the next send is due (or 1 ms outside the streaming stage), wait in the
            // socket: the first receipt ends the wait, the rest of the queue is taken at once.
            double wake = stage == Stage::Stream ? Stream() : Seconds() + 0.001;
            ENetEvent event;
            int got = enet_host_service(m_host, &event, WaitMilliseconds(wake));
            while (got > 0) {
                Handle(event);
                got = enet_host_service(m_host, &event, 0);
            }
        }
        for (auto& c : m_clients) enet_peer_disconnect_now(c.peer, 0);
        enet_host_flush(m_host);
    }

    const std::vector<Client>& Clients() const { return m_clients; }

private:
    void CreateRoom(Client& c) {
        pb::ClientMessage m;
        m.mutable_create_room()->set_name("bench-" + std::to_string(c.index / ROOM_SIZE));
        m.mutable_create_room()->set_capacity(ROOM_SIZE);
        SendMessage(c.peer, m, true);
    }
    void JoinRoom(Client& c) {
        pb::ClientMessage m;
        m.mutable_join_room()->set_name("bench-" + std::to_string(c.index / ROOM_SIZE));
        SendMessage(c.peer, m, true);
    }

    // Sends every message that is due; returns when the next one is.
    double Stream() {
        double now = Seconds();
        double next = now + SEND_INTERVAL;
        bool window = m_shared.window.load();
        for (auto& c : m_clients) {
            if (c.phase != Phase::InRoom) continue;
            if (c.nextSend == 0) c.nextSend = now + SEND_INTERVAL * double(c.index % 100) / 100.0;  // staggered
            if (now < c.nextSend) {
                next = std::min(next, c.nextSend);
                continue;
            }
            c.nextSend += SEND_INTERVAL;
            if (c.nextSend < now) c.nextSend = now + SEND_INTERVAL;  // fell behind: skip, do not burst
            m_writer.Clear();
            float t = float(now);
            for (int i = 0; i < BODIES; ++i) {
                m_writer.BeginView(c.actor * Engine::VIEW_ID_BLOCK + 1 + uint32_t(i));
                m_writer.WriteVec2(10.0f + std::sin(t + float(i)), -2.0f + 0.3f * float(i));
                m_writer.WriteFloat(45.0f * std::sin(t * 0.5f + float(i)));
                m_writer.WriteVec2(3.0f * std::cos(t + float(i)), -1.5f);
                m_writer.EndView();
            }
            pb::ClientMessage m;
            m.mutable_state()->set_sent_time_ms(uint64_t(std::llround((now + c.offset) * 1000.0)));
            m.mutable_state()->set_records(m_writer.Records());
            SendMessage(c.peer, m, false);
            ++c.sent;
            if (window) ++c.sentInWindow;
            next = std::min(next, c.nextSend);
        }
        return next;
    }

    void Handle(const ENetEvent& event) {
        Client& c = *static_cast<Client*>(event.peer->data);
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                c.phase = Phase::Greeting;
                pb::ClientMessage m;
                m.mutable_hello()->set_protocol_version(Engine::PROTOCOL_VERSION);
                m.mutable_hello()->set_client_name("gen");
                SendMessage(c.peer, m, true);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: ++m_shared.failures; break;
            case ENET_EVENT_TYPE_RECEIVE: {
                if (m_shared.bare && c.phase == Phase::InRoom && event.channelID == 1) {
                    // The bare relay's forwards are room mates' own messages: one state each.
                    enet_packet_destroy(event.packet);
                    ++c.received;
                    if (m_shared.window.load()) ++c.receivedInWindow;
                    break;
                }
                if (!m_in.ParseFromArray(event.packet->data, int(event.packet->dataLength))) ++m_shared.failures;
                enet_packet_destroy(event.packet);
                OnMessage(c);
                break;
            }
            default: break;
        }
    }

    void OnMessage(Client& c) {
        switch (m_in.body_case()) {
            case pb::ServerMessage::kWelcome:
                c.offset = m_in.welcome().server_time() - Seconds();
                c.phase = Phase::Joining;
                ++m_shared.welcomed;
                break;
            case pb::ServerMessage::kJoined:
                c.actor = m_in.joined().actor();
                c.room = m_in.joined().room().name();
                c.others = m_in.joined().room().participants_size() - 1;
                c.phase = Phase::InRoom;
                ++m_shared.joined;
                break;
            case pb::ServerMessage::kJoinRandomFailed:
            case pb::ServerMessage::kCreateRoomFailed: ++m_shared.failures; break;
            case pb::ServerMessage::kPlayerEntered: ++c.others; break;
            case pb::ServerMessage::kState:
                ++c.received;
                if (m_shared.window.load()) ++c.receivedInWindow;
                break;
            case pb::ServerMessage::kStateBatch: {
                uint64_t n = uint64_t(m_in.state_batch().states_size());
                c.received += n;
                if (m_shared.window.load()) c.receivedInWindow += n;
                break;
            }
            default: break;
        }
    }

    Shared& m_shared;
    ENetHost* m_host = nullptr;
    std::vector<Client> m_clients;
    Engine::StateWriter m_writer;
    pb::ServerMessage m_in;
};

// ---- latency probe ----

class Probe {
public:
    explicit Probe(Shared& shared) : m_shared(shared) {}

    // Connects two clients into a room of capacity 2 of their own; false if that fails in time.
    bool Setup() {
        m_host = enet_host_create(nullptr, 2, Engine::CHANNEL_COUNT, 0, 0);
        if (!m_host) return false;
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = m_shared.port;
        for (int i = 0; i < 2; ++i) {
            m_peers[i] = enet_host_connect(m_host, &address, Engine::CHANNEL_COUNT, 0);
            m_peers[i]->data = reinterpret_cast<void*>(intptr_t(i));
        }
        double deadline = Seconds() + 10;
        while (Seconds() < deadline && m_inRoom < 2) {
            Service(1);
            if (m_welcomed == 2 && !m_roomAsked) {
                m_roomAsked = true;
                pb::ClientMessage m;
                m.mutable_create_room()->set_name("probe");
                m.mutable_create_room()->set_capacity(2);
                SendMessage(m_peers[0], m, true);
            }
            if (m_inRoom == 1 && !m_joinAsked) {
                m_joinAsked = true;
                pb::ClientMessage m;
                m.mutable_join_room()->set_name("probe");
                SendMessage(m_peers[1], m, true);
            }
        }
        return m_inRoom == 2;
    }

    // Sends calls both ways every PROBE_INTERVAL for `seconds`; returns one-way times (s).
    std::vector<double> Measure(double seconds) {
        std::vector<double> times;
        m_sentAt.clear();
        m_times = &times;
        double end = Seconds() + seconds;
        double next = Seconds();
        uint32_t seq = 0;
        while (Seconds() < end) {
            if (Seconds() >= next) {
                next += PROBE_INTERVAL;
                for (int i = 0; i < 2; ++i) {
                    pb::ClientMessage m;
                    auto* call = m.mutable_rpc();
                    call->set_view_id(1);
                    call->set_method("ProbeRPC");
                    call->set_target(pb::RPC_TARGET_OTHERS);
                    call->add_args()->set_int_value(int32_t(++seq));
                    m_sentAt[seq] = Seconds();
                    SendMessage(m_peers[i], m, true);
                }
                enet_host_flush(m_host);
            }
            Service(WaitMilliseconds(std::min(next, end)));
        }
        double drainEnd = Seconds() + 0.2;
        while (Seconds() < drainEnd) Service(WaitMilliseconds(drainEnd));
        m_times = nullptr;
        return times;
    }

    ~Probe() {
        if (m_host) {
            for (auto* p : m_peers)
                if (p) enet_peer_disconnect_now(p, 0);
            enet_host_destroy(m_host);
        }
    }

private:
    // Takes what arrived, waiting up to `waitMs` for the first event; a receipt is timed when the
    // wait ends, so the probe's own clock reads it as soon as the kernel wakes it.
    void Service(enet_uint32 waitMs = 0) {
        ENetEvent event;
        for (int got = enet_host_service(m_host, &event, waitMs); got > 0; got = enet_host_service(m_host, &event, 0)) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                pb::ClientMessage m;
                m.mutable_hello()->set_protocol_version(Engine::PROTOCOL_VERSION);
                SendMessage(event.peer, m, true);
                enet_host_flush(m_host);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                double now = Seconds();
                pb::ServerMessage in;
                pb::ClientMessage forwarded;
                bool call = false;
                int32_t seq = 0;
                if (m_shared.bare && m_inRoom == 2) {
                    forwarded.ParseFromArray(event.packet->data, int(event.packet->dataLength));
                    call = forwarded.has_rpc() && forwarded.rpc().args_size() == 1;
                    if (call) seq = forwarded.rpc().args(0).int_value();
                } else {
                    in.ParseFromArray(event.packet->data, int(event.packet->dataLength));
                    call = in.has_rpc() && in.rpc().args_size() == 1;
                    if (call) seq = in.rpc().args(0).int_value();
                }
                enet_packet_destroy(event.packet);
                if (in.has_welcome()) ++m_welcomed;
                if (in.has_joined()) ++m_inRoom;
                if (call && m_times) {
                    auto it = m_sentAt.find(uint32_t(seq));
                    if (it != m_sentAt.end()) {
                        m_times->push_back(now - it->second);
                        m_sentAt.erase(it);
                    }
                }
            }
        }
    }

    Shared& m_shared;
    ENetHost* m_host = nullptr;
    ENetPeer* m_peers[2] = {nullptr, nullptr};
    int m_welcomed = 0, m_inRoom = 0;
    bool m_roomAsked = false, m_joinAsked = false;
    std::map<uint32_t, double> m_sentAt;
    std::vector<double>* m_times = nullptr;
};

bool WaitFor(const std::function<bool()>& done, double seconds) {
    double deadline = Seconds() + seconds;
    while (Seconds() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

struct LoadResult {
    std::string error;
    double serverCpu = 0;  // cores
    int serverThreads = 0;
    double inPerSecond = 0, outPerSecond = 0;
    double delivered = 0, expected = 0;
    double windowRatio = 0;
    double idleP50 = 0, idleP99 = 0, loadP50 = 0, loadP90 = 0, loadP99 = 0, loadMax = 0;
    size_t samples = 0;
    long socketDropsInWindow = 0, socketDropsInRun = 0;
    std::string status;  // the server's own status line from the window
    int scrapes = 0;     // of /metrics, with ServerKind::KnockoffMetrics
};

LoadResult RunLoad(ServerKind kind, int rooms, double windowSeconds) {
    LoadResult result;
    enet_initialize();
    CapacityServer server(kind);
    Shared shared;
    shared.bare = kind == ServerKind::Bare;
    if (!server.Start() || (shared.port = server.WaitForPort()) == 0) {
        result.error = "knockoff-server did not start";
        return result;
    }
    int clients = rooms * ROOM_SIZE;
    std::vector<std::unique_ptr<GeneratorThread>> generators;
    int threadCount = GeneratorThreads();
    int perThread = (clients + threadCount - 1) / threadCount;
    perThread = (perThread + ROOM_SIZE - 1) / ROOM_SIZE * ROOM_SIZE;
    for (int first = 0; first < clients; first += perThread)
        generators.push_back(std::make_unique<GeneratorThread>(shared, first, std::min(perThread, clients - first)));
    std::vector<std::thread> threads;
    for (auto& g : generators) threads.emplace_back([&g] { g->Run(); });
    auto stopAll = [&] {
        shared.stage = int(Stage::Stop);
        for (auto& t : threads) t.join();
        threads.clear();
    };

    Probe probe(shared);
    bool ok = WaitFor([&] { return shared.welcomed.load() == clients; }, 30) && probe.Setup();
    if (ok) {
        shared.stage = int(Stage::CreateRooms);
        ok = WaitFor([&] { return shared.joined.load() == rooms; }, 20);
    }
    if (ok) {
        shared.stage = int(Stage::FillRooms);
        ok = WaitFor([&] { return shared.joined.load() == clients; }, 30);
    }
    if (!ok || shared.failures.load() > 0) {
        result.error = "clients did not all connect and join in time";
        stopAll();
        return result;
    }
    std::vector<double> idle = probe.Measure(2.0);
    // With metrics, a scraper reads /metrics every second, as a Prometheus server would.
    std::atomic<bool> scraping{kind == ServerKind::KnockoffMetrics};
    std::atomic<int> scrapes{0};
    std::thread scraper;
    if (scraping) {
        uint16_t metricsPort = server.MetricsPort();
        scraper = std::thread([&, metricsPort] {
            httplib::Client client("127.0.0.1", metricsPort);
            while (scraping) {
                if (auto answer = client.Get("/metrics"); answer && answer->status == 200) ++scrapes;
                for (int i = 0; i < 10 && scraping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }

    shared.stage = int(Stage::Stream);
    probe.Measure(2.0);  // warm-up, and the probe keeps its room alive
    long dropsStart = ::Testing::SocketDrops(shared.port);
    double cpuStart = server.CpuSeconds();
    double windowStart = Seconds();
    shared.window = true;
    std::vector<double> loaded = probe.Measure(windowSeconds);
    shared.window = false;
    double windowEnd = Seconds();
    double cpuEnd = server.CpuSeconds();
    long dropsEnd = ::Testing::SocketDrops(shared.port);
    result.serverThreads = server.Threads();
    result.status = server.LastStatus();
    scraping = false;
    if (scraper.joinable()) scraper.join();
    result.scrapes = scrapes.load();
    shared.stage = int(Stage::Drain);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    result.socketDropsInWindow = dropsEnd - dropsStart;
    result.socketDropsInRun = ::Testing::SocketDrops(shared.port);
    stopAll();
    server.Stop();

    // Exact delivery: every client must have received every message its room mates sent.
    std::map<std::string, uint64_t> sentInRoom;
    uint64_t sentWindow = 0, receivedWindow = 0;
    for (auto& g : generators)
        for (auto& c : g->Clients()) {
            sentInRoom[c.room] += c.sent;
            sentWindow += c.sentInWindow;
            receivedWindow += c.receivedInWindow;
            if (c.others != ROOM_SIZE - 1) result.error = "a room did not fill to 5";
        }
    for (auto& g : generators)
        for (auto& c : g->Clients()) {
            result.expected += double(sentInRoom[c.room] - c.sent);
            result.delivered += double(c.received);
        }
    double window = windowEnd - windowStart;
    result.serverCpu = (cpuEnd - cpuStart) / window;
    result.inPerSecond = double(sentWindow) / window;
    result.outPerSecond = double(receivedWindow) / window;
    result.windowRatio = sentWindow ? double(receivedWindow) / double(sentWindow * (ROOM_SIZE - 1)) : 0;
    result.idleP50 = Bench::Percentile(idle, 0.5);
    result.idleP99 = Bench::Percentile(idle, 0.99);
    result.loadP50 = Bench::Percentile(loaded, 0.5);
    result.loadP90 = Bench::Percentile(loaded, 0.90);
    result.loadP99 = Bench::Percentile(loaded, 0.99);
    result.loadMax = loaded.empty() ? -1 : *std::max_element(loaded.begin(), loaded.end());
    result.samples = loaded.size();
    return result;
}

void Report(benchmark::State& state, ServerKind kind, int rooms, const LoadResult& r) {
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    std::fprintf(stderr, "%s, %d rooms: %s; socket drops %ld in the window, %ld in the run\n", KindName(kind), rooms,
                 r.status.c_str(), r.socketDropsInWindow, r.socketDropsInRun);
    state.counters["clients"] = rooms * ROOM_SIZE;
    state.counters["server_cores"] = r.serverCpu;
    // What one core of work relays: the CPU the server used for the share of the offered load
    // it got through, scaled to all of it. Under contention from other processes the server may
    // fall behind for want of a core; this says whether one core would have been enough.
    double share = r.inPerSecond > 0 ? r.outPerSecond / (r.inPerSecond * (ROOM_SIZE - 1)) : 0;
    state.counters["server_cores_for_full_load"] = share > 0 ? r.serverCpu / share : 0;
    state.counters["server_threads"] = r.serverThreads;
    state.counters["state_in_per_s"] = r.inPerSecond;
    state.counters["state_out_per_s"] = r.outPerSecond;
    state.counters["delivered_ratio"] = r.expected > 0 ? r.delivered / r.expected : 0;
    state.counters["lost"] = r.expected - r.delivered;
    state.counters["rpc_idle_p50_us"] = r.idleP50 * 1e6;
    state.counters["rpc_idle_p99_us"] = r.idleP99 * 1e6;
    state.counters["rpc_load_p50_us"] = r.loadP50 * 1e6;
    state.counters["rpc_load_p90_us"] = r.loadP90 * 1e6;
    state.counters["rpc_load_p99_us"] = r.loadP99 * 1e6;
    state.counters["rpc_load_max_us"] = r.loadMax * 1e6;
    state.counters["rpc_samples"] = double(r.samples);
    state.counters["socket_drops"] = double(r.socketDropsInRun);
    if (kind == ServerKind::KnockoffMetrics) state.counters["scrapes"] = r.scrapes;
}

void BM_RoomServer_400Rooms5Clients20Hz_OneCore_AllDelivered_RpcP99Max1ms(benchmark::State& state) {
    int rooms = int(state.range(0));
    LoadResult r;
    for (auto _ : state) r = RunLoad(ServerKind::Knockoff, rooms, 10.0);
    Report(state, ServerKind::Knockoff, rooms, r);
}
BENCHMARK(BM_RoomServer_400Rooms5Clients20Hz_OneCore_AllDelivered_RpcP99Max1ms)
    ->Arg(400)
    ->Arg(20)  // a quick look at the same path under light load
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The same load against the room server (/0) and the bare relay (/1), rooms by rooms, so each
// pair is measured in one run: the room server's delivery, CPU and call p99 beside the least a
// relay can do.
void BM_Relay(benchmark::State& state) {
    int rooms = int(state.range(0));
    ServerKind kind = ServerKind(state.range(1));
    LoadResult r;
    for (auto _ : state) r = RunLoad(kind, rooms, 10.0);
    Report(state, kind, rooms, r);
}
BENCHMARK(BM_Relay)
    ->ArgsProduct({{200, 300, 400, 500, 600, 700, 800}, {int(ServerKind::Knockoff), int(ServerKind::Bare)}})
    ->ArgNames({"rooms", "bare"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// What counting for --metrics costs: 600 rooms of five with the metrics off (/0) and on, scraped
// every second (/2), side by side in one run; the budget is 2 % of the server's CPU.
void BM_Metrics_600Rooms5Clients_CountingCostsAtMost2PercentCpu(benchmark::State& state) {
    ServerKind kind = ServerKind(state.range(0));
    LoadResult r;
    for (auto _ : state) r = RunLoad(kind, 600, 10.0);
    Report(state, kind, 600, r);
}
BENCHMARK(BM_Metrics_600Rooms5Clients_CountingCostsAtMost2PercentCpu)
    ->Arg(int(ServerKind::Knockoff))
    ->Arg(int(ServerKind::KnockoffMetrics))
    ->Arg(int(ServerKind::Knockoff))
    ->Arg(int(ServerKind::KnockoffMetrics))
    ->ArgNames({"metrics"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
