// Budget: one body's state record (position, rotation, velocity) at most 24 wire bytes including
// its share of the message framing, with 17 bodies in one message. The framing is measured on a
// real ENet pair on loopback: protobuf message + ENet headers = the UDP payload; the IPv4 and
// UDP headers (28 bytes) are reported on top.

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include "platform/net/EnetTransport.h"
#include "platform/net/StateStream.h"
#include "platform/net/proto/room.pb.h"

namespace {

namespace pb = knockoff::net;
constexpr int BODIES = 17;
constexpr double IP_UDP_HEADER_BYTES = 28;

// A figure in play: bodies spread over a few units, turning, moving at game speeds.
void WriteFigure(Engine::StateWriter& writer, uint32_t actor, float t) {
    writer.Clear();
    for (int i = 0; i < BODIES; ++i) {
        writer.BeginView(actor * Engine::VIEW_ID_BLOCK + 1 + uint32_t(i));
        writer.WriteVec2(12.0f + 0.4f * float(i) + std::sin(t), -3.5f + 0.3f * float(i) + std::cos(t));
        writer.WriteFloat(90.0f * std::sin(t + float(i)) + 0.123f);
        writer.WriteVec2(4.0f * std::cos(t + float(i)), -9.81f * std::sin(t));
        writer.EndView();
    }
}

std::string RelayBytes(const std::string& records, uint32_t sender, uint64_t sentMs) {
    pb::ServerMessage message;
    auto* relay = message.mutable_state();
    relay->set_sender(sender);
    relay->set_sent_time_ms(sentMs);
    relay->set_records(records);
    return message.SerializeAsString();
}

// UDP payload bytes of one unreliable datagram carrying `bytes`, sent by a real ENet host.
double EnetDatagramBytes(const std::string& bytes) {
    Engine::EnetServerTransport server;
    Engine::EnetServerOptions options;
    options.port = 0;
    if (!server.Open(options)) return -1;
    Engine::EnetClientTransport client("127.0.0.1", server.Port());
    client.Connect();
    Engine::TransportEvent event;
    bool connected = false;
    Engine::PeerId peer = 0;
    for (int i = 0; i < 2000 && !connected; ++i) {
        client.Poll(event, 1);
        while (server.Poll(event, 0))
            if (event.type == Engine::TransportEvent::Type::Connect) {
                connected = true;
                peer = event.peer;
            }
    }
    if (!connected) return -1;
    // Let the handshake's acknowledgements settle, then take the smallest of several sends (a
    // datagram that also carried an ack or a ping would be larger).
    for (int i = 0; i < 50; ++i) {
        client.Poll(event, 1);
        server.Poll(event, 0);
    }
    double smallest = 1e9;
    std::span payload(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (int i = 0; i < 20; ++i) {
        uint64_t before = server.SentBytes(), datagrams = server.SentDatagrams();
        server.Send(std::span(&peer, 1), Engine::Channel::Unreliable, payload);
        server.Flush();
        if (server.SentDatagrams() == datagrams + 1) smallest = std::min(smallest, double(server.SentBytes() - before));
        for (int k = 0; k < 3; ++k) client.Poll(event, 1);
    }
    return smallest;
}

void BM_BodyStateRecord_17PerMessage_Max24WireBytes(benchmark::State& state) {
    Engine::StateWriter writer;
    float t = 0;
    std::string relay;
    for (auto _ : state) {
        WriteFigure(writer, 3, t);
        relay = RelayBytes(writer.Records(), 3, 123456789);
        benchmark::DoNotOptimize(relay.data());
        t += 0.05f;
    }
    // The figures, for a representative frame.
    WriteFigure(writer, 3, 1.7f);
    std::string bytes = RelayBytes(writer.Records(), 3, 3'600'000);  // an hour into the server's life
    double datagram = EnetDatagramBytes(bytes);
    // A loaded server sends four room mates' relays to a participant in one datagram.
    std::string inner;
    for (int i = 0; i < 4; ++i) inner += bytes;
    std::string batch = "\x8a\x01";
    Engine::PutVarint(batch, inner.size());
    batch += inner;
    double batched = EnetDatagramBytes(batch);
    state.counters["batched_wire_bytes_per_body"] = batched / (4 * BODIES);
    state.counters["batched_wire_bytes_per_body_with_ip_udp"] = (batched + IP_UDP_HEADER_BYTES) / (4 * BODIES);
    state.counters["record_bytes_per_body"] = double(writer.Records().size()) / BODIES;
    state.counters["message_bytes"] = double(bytes.size());
    state.counters["udp_payload_bytes"] = datagram;
    state.counters["wire_bytes_per_body"] = datagram / BODIES;
    state.counters["wire_bytes_per_body_with_ip_udp"] = (datagram + IP_UDP_HEADER_BYTES) / BODIES;
    if (datagram < 0) state.SkipWithError("could not measure an ENet datagram on loopback");
    else if ((datagram + IP_UDP_HEADER_BYTES) / BODIES > 24) state.SkipWithError("over 24 bytes per body");
}
BENCHMARK(BM_BodyStateRecord_17PerMessage_Max24WireBytes);

}  // namespace

BENCHMARK_MAIN();
