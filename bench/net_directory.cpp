// Matchmaking through the room directory: how many join-random requests end in a seat per second
// with two knockoff-server nodes sharing one redis-server, and what the directory adds to one
// join against a single node without it. Every server is a child process on loopback.
//
// A seeker connects, asks for a random room of two, creates one when none matched, and follows a
// redirect to the other node (a new connection and a join with the seat ticket), as the room
// client does. A seat counts when the seeker's Joined arrives; its time runs from the join-random
// send. Connecting is outside the measured window (manual time). Arguments: directory (0: one node
// without a directory, 1: two nodes and redis, seekers alternating between them) and how many
// seekers ask at once (1: one after the other, the per-join time; 100: the throughput). Needs
// redis-server for directory 1.
//
// BM_JoinUnderFlood: one honest pair at a time across the two nodes (the first creates a room of
// two on the first node, the second joins it at random from the other), while 40 peers, 20 on each
// node, ask for a random room of three 50 times a second each (2,000 a second; none exists, so
// every request is a full seek) and the directory lists 2,000 full rooms of two of a node that
// stays alive (written to redis straight, as a busy node's rooms would stand). What counts is the
// time from the second seeker's join-random to its Joined. flood:2 is the flood with the nodes'
// per-peer rate of directory requests lifted (every request of it reaches redis).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <hiredis/hiredis.h>

#include "platform/net/EnetTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/runtime/Log.h"
#include "tests/platform/net/RedisProcess.h"
#include "tests/platform/net/ServerProcess.h"
#include "tests/support/FreePort.h"

namespace {

namespace pb = knockoff::net;
using Clock = std::chrono::steady_clock;

constexpr uint32_t ROOM_SIZE = 2;
constexpr int SEEKERS_PER_ITERATION = 100;

// One player at the protocol level, from join-random to a seat.
class Seeker {
public:
    Seeker(Engine::Logger& log, uint16_t port) : m_log(log) { ConnectTo(port); }

    void Service() {
        m_connection->Service(0);
        if (m_redirect) {
            pb::Redirect to = *std::exchange(m_redirect, std::nullopt);
            ++redirects;
            m_connection->Disconnect();
            ConnectTo(uint16_t(std::stoi(to.address().substr(to.address().rfind(':') + 1))));
            m_pendingJoin = to;
        }
        if (m_welcomed && m_pendingJoin) {
            m_connection->JoinRoom(m_pendingJoin->room(), m_pendingJoin->ticket());
            m_pendingJoin.reset();
        }
    }
    bool Welcomed() const { return m_welcomed; }
    bool Seated() const { return seatedAt.has_value(); }
    void Ask() {
        askedAt = Clock::now();
        m_connection->JoinRandomRoom(ROOM_SIZE);
    }
    void Leave() { m_connection->Disconnect(); }

    Clock::time_point askedAt;
    std::optional<Clock::time_point> seatedAt;
    int redirects = 0;
    int failures = 0;

private:
    void ConnectTo(uint16_t port) {
        m_welcomed = false;
        m_connection = std::make_unique<Engine::RoomConnection>(std::make_unique<Engine::EnetClientTransport>("127.0.0.1", port), m_log);
        m_connection->SetHandlers({
            [this] { m_welcomed = true; },
            [](Engine::DisconnectCause) {},
            [this](const pb::ServerMessage& m, Engine::Channel) {
                if (m.has_joined() && !seatedAt) seatedAt = Clock::now();
                if (m.has_join_random_failed()) m_connection->CreateRoom("", ROOM_SIZE);
                if (m.has_create_room_failed() || m.has_join_room_failed()) ++failures;
                if (m.has_redirect()) m_redirect = m.redirect();
            },
        });
        m_connection->Connect();
    }

    Engine::Logger& m_log;
    std::unique_ptr<Engine::RoomConnection> m_connection;
    bool m_welcomed = false;
    std::optional<pb::Redirect> m_redirect;
    std::optional<pb::Redirect> m_pendingJoin;
};

bool Until(std::vector<std::unique_ptr<Seeker>>& seekers, const std::function<bool()>& done,
           std::chrono::seconds timeout = std::chrono::seconds(60)) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        for (auto& s : seekers) s->Service();
        if (done()) return true;
    }
    return false;
}

// The servers of one run: one node alone, or two nodes and their redis-server.
struct Servers {
    Engine::NetTest::RedisProcess redis;
    Engine::NetTest::ServerProcess nodes[2];
    std::vector<uint16_t> ports;
    std::string error;

    // All seekers come from one address: the limits on half-open connections are set for a
    // crowd behind one address, in both setups alike.
    static std::vector<std::string> Limits() {
        return {"--max-half-open", "1000", "--max-half-open-per-address", "1000", "--max-peers-per-address", "4095"};
    }

    bool Start(bool directory, const std::vector<std::string>& extra = {}) {
        if (!directory) {
            if (!nodes[0].Start(KNOCKOFF_SERVER_EXECUTABLE, Limits())) return Fail("knockoff-server did not start");
            uint16_t port = nodes[0].WaitForPort();
            if (!port) return Fail("knockoff-server never said where it listens");
            ports.push_back(port);
            return true;
        }
        if (Engine::NetTest::RedisProcess::Executable().empty()) return Fail("redis-server is not installed");
        if (!redis.Start()) return Fail("redis-server did not start");
        for (auto& node : nodes) {
            uint16_t port = ::Testing::FreeUdpPort();
            std::vector<std::string> args = {"--directory", redis.Url(), "--public-address", "127.0.0.1:" + std::to_string(port)};
            for (auto& limit : Limits()) args.push_back(limit);
            args.insert(args.end(), extra.begin(), extra.end());
            if (!node.Start(KNOCKOFF_SERVER_EXECUTABLE, args, port) ||
                node.WaitForPort() != port)
                return Fail("a directory node did not start on its port");
            static const std::regex inDirectory("room directory redis://");
            if (!node.Child().WaitForMatch(inDirectory, std::chrono::seconds(60), ::Testing::ChildProcess::Stream::Err))
                return Fail("a node never reached the directory");
            ports.push_back(port);
        }
        return true;
    }
    bool Fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

void BM_JoinRandom(benchmark::State& state) {
    bool directory = state.range(0) != 0;
    size_t atOnce = size_t(state.range(1));
    Servers servers;
    if (!servers.Start(directory)) {
        state.SkipWithError(servers.error.c_str());
        return;
    }
    Engine::Logger log;
    std::vector<double> seatMs;
    double measured = 0;
    long seats = 0, redirects = 0, failures = 0;
    for (auto _ : state) {
        // All of an iteration's seekers stay connected until its end, so the rooms the first of a
        // pair create wait for the second: every other seat is a join, and across nodes a redirect.
        std::vector<std::unique_ptr<Seeker>> seekers;
        for (int i = 0; i < SEEKERS_PER_ITERATION; ++i)
            seekers.push_back(std::make_unique<Seeker>(log, servers.ports[size_t(i) % servers.ports.size()]));
        if (!Until(seekers, [&] { return std::all_of(seekers.begin(), seekers.end(), [](auto& s) { return s->Welcomed(); }); })) {
            state.SkipWithError("seekers could not connect");
            return;
        }
        double iteration = 0;
        for (size_t first = 0; first < seekers.size(); first += atOnce) {
            size_t last = std::min(seekers.size(), first + atOnce);
            auto start = Clock::now();
            for (size_t i = first; i < last; ++i) seekers[i]->Ask();
            if (!Until(seekers, [&] {
                    for (size_t i = first; i < last; ++i)
                        if (!seekers[i]->Seated()) return false;
                    return true;
                })) {
                state.SkipWithError("seekers were not all seated in time");
                return;
            }
            iteration += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetIterationTime(iteration);
        measured += iteration;
        for (auto& s : seekers) {
            seatMs.push_back(std::chrono::duration<double, std::milli>(*s->seatedAt - s->askedAt).count());
            redirects += s->redirects;
            failures += s->failures;
            s->Leave();
        }
        seats += long(seekers.size());
        // Lets the goodbyes reach the servers before the next iteration's seekers ask.
        auto settle = Clock::now() + std::chrono::milliseconds(300);
        Until(seekers, [&] { return Clock::now() > settle; });
    }
    std::sort(seatMs.begin(), seatMs.end());
    auto at = [&](double q) { return seatMs.empty() ? 0 : seatMs[std::min(seatMs.size() - 1, size_t(q * seatMs.size()))]; };
    double mean = 0;
    for (double ms : seatMs) mean += ms;
    state.counters["seats_per_s"] = measured > 0 ? double(seats) / measured : 0;
    state.counters["seat_mean_ms"] = seatMs.empty() ? 0 : mean / double(seatMs.size());
    state.counters["seat_p50_ms"] = at(0.5);
    state.counters["seat_p99_ms"] = at(0.99);
    state.counters["redirects"] = double(redirects);
    state.counters["failures"] = double(failures);
}

// Lists ROOMS full rooms of ROOM_SIZE on a node of its own that never expires.
bool FillDirectory(uint16_t port, int rooms) {
    redisContext* context = redisConnect("127.0.0.1", port);
    if (!context || context->err) return false;
    auto run = [&](std::vector<std::string> args) {
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        redisAppendCommandArgv(context, int(argv.size()), argv.data(), lengths.data());
    };
    const std::string node = "benchfiller";
    run({"HSET", "knockoff:node:" + node, "address", "127.0.0.1:1", "load", "1000000"});
    run({"SADD", "knockoff:nodes", node});
    for (int i = 0; i < rooms; ++i) {
        std::string name = "filler-" + std::to_string(i);
        run({"HSET", "knockoff:room:" + name, "node", node, "capacity", std::to_string(ROOM_SIZE), "players",
             std::to_string(ROOM_SIZE), "open", "1", "visible", "1", "created", std::to_string(i)});
        run({"ZADD", "knockoff:rooms", std::to_string(i), name});
        run({"SADD", "knockoff:node:" + node + ":rooms", name});
    }
    bool ok = true;
    for (int i = 0; i < 2 + 3 * rooms; ++i) {
        void* reply = nullptr;
        if (redisGetReply(context, &reply) != REDIS_OK) ok = false;
        if (reply) freeReplyObject(reply);
    }
    redisFree(context);
    return ok;
}

// A peer that asks for a random room of three as often as RATE a second, every time its last
// request is answered.
class Flooder {
public:
    Flooder(Engine::Logger& log, uint16_t port, double rate) : m_interval(std::chrono::duration<double>(1.0 / rate)) {
        m_connection = std::make_unique<Engine::RoomConnection>(std::make_unique<Engine::EnetClientTransport>("127.0.0.1", port), log);
        m_connection->SetHandlers({
            [this] { m_welcomed = true; },
            [](Engine::DisconnectCause) {},
            [this](const pb::ServerMessage& m, Engine::Channel) {
                if (m.has_join_random_failed() || m.has_joined() || m.has_redirect()) m_answered = true;
                if (m.has_join_random_failed()) ++answers;
            },
        });
        m_connection->Connect();
    }
    void Service() {
        m_connection->Service(0);
        if (m_welcomed && m_answered && Clock::now() >= m_next) {
            m_answered = false;
            m_next = Clock::now() + std::chrono::duration_cast<Clock::duration>(m_interval);
            m_connection->JoinRandomRoom(ROOM_SIZE + 1);
        }
    }
    bool Welcomed() const { return m_welcomed; }
    long answers = 0;

private:
    std::unique_ptr<Engine::RoomConnection> m_connection;
    std::chrono::duration<double> m_interval;
    Clock::time_point m_next = Clock::now();
    bool m_welcomed = false;
    bool m_answered = true;
};

void BM_JoinUnderFlood(benchmark::State& state) {
    bool flood = state.range(0) != 0;
    constexpr int ROOMS = 2000, FLOODERS = 40, PAIRS = 20;
    constexpr double FLOOD_RATE = 50.0;
    Servers servers;
    // flood 2: the nodes' rate of directory requests per peer lifted, so every request is a seek.
    std::vector<std::string> unlimited = {"--directory-request-rate", "1000", "--directory-request-burst", "1000"};
    if (!servers.Start(true, state.range(0) == 2 ? unlimited : std::vector<std::string>{})) {
        state.SkipWithError(servers.error.c_str());
        return;
    }
    if (flood && !FillDirectory(servers.redis.Port(), ROOMS)) {
        state.SkipWithError("could not list the full rooms");
        return;
    }
    Engine::Logger log;
    std::vector<std::unique_ptr<Flooder>> flooders;
    for (int i = 0; flood && i < FLOODERS; ++i)
        flooders.push_back(std::make_unique<Flooder>(log, servers.ports[size_t(i) % 2], FLOOD_RATE));
    auto floodAlong = [&] {
        for (auto& f : flooders) f->Service();
    };
    std::vector<std::unique_ptr<Seeker>> none;
    auto floodStart = Clock::now();
    if (!Until(none, [&] {
            floodAlong();
            return std::all_of(flooders.begin(), flooders.end(), [](auto& f) { return f->Welcomed(); });
        })) {
        state.SkipWithError("flooders could not connect");
        return;
    }
    std::vector<double> joinMs;
    long failures = 0, crossed = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (int pair = 0; pair < PAIRS; ++pair) {
            std::vector<std::unique_ptr<Seeker>> seekers;
            seekers.push_back(std::make_unique<Seeker>(log, servers.ports[0]));
            seekers.push_back(std::make_unique<Seeker>(log, servers.ports[1]));
            auto serve = [&](const std::function<bool()>& done) {
                return Until(seekers, [&] {
                    floodAlong();
                    return done();
                });
            };
            if (!serve([&] { return seekers[0]->Welcomed() && seekers[1]->Welcomed(); })) {
                state.SkipWithError("seekers could not connect");
                return;
            }
            seekers[0]->Ask();
            if (!serve([&] { return seekers[0]->Seated(); })) {
                state.SkipWithError("the first of a pair found no seat");
                return;
            }
            seekers[1]->Ask();
            if (!serve([&] { return seekers[1]->Seated(); })) {
                state.SkipWithError("the second of a pair found no seat");
                return;
            }
            double ms = std::chrono::duration<double, std::milli>(*seekers[1]->seatedAt - seekers[1]->askedAt).count();
            iteration += ms / 1000.0;
            if (seekers[1]->redirects > 0) {
                joinMs.push_back(ms);
                ++crossed;
            }
            failures += seekers[0]->failures + seekers[1]->failures;
            for (auto& s : seekers) s->Leave();
            auto settle = Clock::now() + std::chrono::milliseconds(50);
            serve([&] { return Clock::now() > settle; });
        }
        state.SetIterationTime(iteration);
    }
    double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    long answered = 0;
    for (auto& f : flooders) answered += f->answers;
    std::sort(joinMs.begin(), joinMs.end());
    auto at = [&](double q) { return joinMs.empty() ? 0 : joinMs[std::min(joinMs.size() - 1, size_t(q * joinMs.size()))]; };
    state.counters["cross_join_p50_ms"] = at(0.5);
    state.counters["cross_join_p99_ms"] = at(0.99);
    state.counters["cross_joins"] = double(crossed);
    state.counters["failures"] = double(failures);
    state.counters["flood_answered_per_s"] = floodSeconds > 0 ? double(answered) / floodSeconds : 0;
}

BENCHMARK(BM_JoinUnderFlood)
    ->ArgNames({"flood"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_JoinRandom)
    ->ArgNames({"directory", "at_once"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 100})
    ->Args({1, 100})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
