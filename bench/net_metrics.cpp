// Budget: counting for --metrics costs the server's loop at most 2 % of its CPU at 600 rooms of
// five. The room server alone on the in-memory network (no sockets, no other process, so the
// figure is the loop's own work), 3,000 participants each streaming one state message a round
// (a round is 50 ms of server time: 20 Hz) and a buffered call every tenth round; the server's
// Service() is timed alone, with the metrics off (/0) and on (/1, published every 100 ms of
// server time as the host does), in alternating repetitions of one run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/MemoryTransport.h"
#include "platform/net/NetClock.h"
#include "platform/net/RoomServer.h"
#include "platform/net/ServerMetrics.h"
#include "platform/net/StateStream.h"
#include "platform/net/proto/room.pb.h"
#include "platform/runtime/Log.h"

namespace {

namespace pb = knockoff::net;
using namespace Engine;

constexpr int ROOMS = 600;
constexpr int ROOM_SIZE = 5;

std::string Bytes(const pb::ClientMessage& message) { return message.SerializeAsString(); }

void SendTo(MemoryClientTransport& client, const std::string& bytes, Channel channel = Channel::Reliable) {
    client.Send(channel, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Drops whatever reached the client: the benchmark times the server only.
void Drain(MemoryClientTransport& client) {
    TransportEvent event;
    while (client.Poll(event, 0)) {
    }
}

struct Load {
    double now = 0;
    std::shared_ptr<MemoryNetwork> network = MemoryNetwork::Create();
    Logger log;
    std::unique_ptr<MemoryServerTransport> transport;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<MemoryClientTransport>> clients;
    std::vector<std::string> states;  // each client's state message
    std::string call;

    explicit Load(ServerMetrics* metrics) {
        log.SetConsole(false);
        ServerConfig config;
        config.stateBatching = StateBatching::Never;
        config.messageRate = config.roomRatePerSeat = 1e6;
        config.messageBurst = config.roomBurstPerSeat = 1e6;
        transport = std::make_unique<MemoryServerTransport>(network);
        server = std::make_unique<RoomServer>(*transport, log, config, [this] { return now; });
        server->SetMetrics(metrics);
        pb::ClientMessage hello;
        hello.mutable_hello()->set_protocol_version(PROTOCOL_VERSION);
        hello.mutable_hello()->set_client_name("bench");
        for (int i = 0; i < ROOMS * ROOM_SIZE; ++i) {
            auto client = std::make_unique<MemoryClientTransport>(network);
            client->Connect();
            Pump();
            SendTo(*client, Bytes(hello));
            pb::ClientMessage seat;
            std::string room = "room-" + std::to_string(i / ROOM_SIZE);
            if (i % ROOM_SIZE == 0) {
                seat.mutable_create_room()->set_name(room);
                seat.mutable_create_room()->set_capacity(ROOM_SIZE);
            } else {
                seat.mutable_join_room()->set_name(room);
            }
            SendTo(*client, Bytes(seat));
            Pump();
            Drain(*client);
            StateWriter writer;
            uint32_t actor = uint32_t(i % ROOM_SIZE + 1);
            for (int body = 0; body < 17; ++body) {
                writer.BeginView(actor * VIEW_ID_BLOCK + 1 + uint32_t(body));
                writer.WriteVec2(1.0f + float(body), 2.0f);
                writer.WriteFloat(0.5f);
                writer.EndView();
            }
            pb::ClientMessage state;
            state.mutable_state()->set_records(writer.Records());
            states.push_back(Bytes(state));
            clients.push_back(std::move(client));
        }
        pb::ClientMessage rpc;
        rpc.mutable_rpc()->set_view_id(1);
        rpc.mutable_rpc()->set_method("Ping");
        rpc.mutable_rpc()->set_target(pb::RPC_TARGET_OTHERS);
        call = Bytes(rpc);
    }
    void Pump() {
        while (server->Service(0) > 0) {
        }
    }
    // One round: everyone streams, every tenth round the hosts call; returns the server's seconds.
    double Round(int round, ServerMetrics* metrics) {
        for (size_t i = 0; i < clients.size(); ++i) {
            SendTo(*clients[i], states[i], Channel::Unreliable);
            if (round % 10 == 0 && i % ROOM_SIZE == 0) SendTo(*clients[i], call);
        }
        auto start = std::chrono::steady_clock::now();
        Pump();
        now += 0.05;
        if (metrics && round % 2 == 0) metrics->Publish(*server, 0, true);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto& c : clients) Drain(*c);
        return seconds;
    }
};

void BM_RoomServer_600Rooms5Clients_MetricsCountingAtMost2PercentOfTheLoop(benchmark::State& state) {
    bool on = state.range(0) != 0;
    ServerMetrics metrics;
    Load load(on ? &metrics : nullptr);
    int round = 0;
    uint64_t outBefore = load.server->Stats().messagesOut;
    for (auto _ : state) state.SetIterationTime(load.Round(round++, on ? &metrics : nullptr));
    // Each state message reaches the other four of its room: the load is the real relay.
    state.counters["relays_per_message"] =
        double(load.server->Stats().messagesOut - outBefore) / (double(round) * double(load.clients.size()));
    state.counters["rooms"] = double(load.server->RoomCount());
    state.counters["messages_per_round"] = double(load.clients.size());
    state.counters["ns_per_message"] =
        benchmark::Counter(double(load.clients.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoomServer_600Rooms5Clients_MetricsCountingAtMost2PercentOfTheLoop)
    ->ArgName("metrics")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
