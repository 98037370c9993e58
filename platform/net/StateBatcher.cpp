#include "platform/net/StateBatcher.h"

#include <algorithm>
#include <span>

#include "platform/net/ServerMetrics.h"
#include "platform/net/StateStream.h"
#include "platform/net/proto/room.pb.h"

namespace Engine {

namespace pb = knockoff::net;

namespace {

// A batch is ServerMessage{state_batch}: its tag and length, then the held relays as they are,
// each a ServerMessage{state} encoding that reads as one entry of StateBatch.states.
constexpr uint32_t WIRE_LENGTH_DELIMITED = 2;
constexpr uint32_t BATCH_TAG = uint32_t(pb::ServerMessage::kStateBatchFieldNumber) << 3 | WIRE_LENGTH_DELIMITED;
constexpr char BATCH_TAG_BYTES[] = {char((BATCH_TAG & 0x7f) | 0x80), char(BATCH_TAG >> 7)};

static_assert(pb::ServerMessage::kStateBatchFieldNumber == 17 && BATCH_TAG >= 0x80 && BATCH_TAG < 0x4000,
              "the hand-encoded state batch expects ServerMessage.state_batch = 17, a two-byte tag");
static_assert(int(pb::StateBatch::kStatesFieldNumber) == int(pb::ServerMessage::kStateFieldNumber),
              "StateBatch.states must share ServerMessage.state's field number");

constexpr double LOAD_WINDOW_SECONDS = 0.5;
// Hysteresis, so batching does not flap around the threshold.
constexpr double BUSY_HYSTERESIS = 0.1;

}  // namespace

StateBatcher::StateBatcher(ServerTransport& transport, const ServerConfig& config, NetClock clock)
    : m_transport(transport), m_config(config), m_clock(std::move(clock)) {}

bool StateBatcher::Holds(int activeInRoom) const {
    bool batching = m_config.stateBatching == StateBatching::Always ||
                    (m_config.stateBatching == StateBatching::WhenBusy && m_busy);
    // With one streaming room mate there is nothing to share a datagram with.
    return batching && activeInRoom > 2 && m_config.stateBatchWindow > 0;
}

uint64_t StateBatcher::Hold(PeerId peer, const std::shared_ptr<const std::string>& relay) {
    if (peer >= m_held.size()) m_held.resize(peer + 1);
    uint64_t sent = 0;
    if (m_held[peer].bytes + relay->size() > m_config.stateBatchBytes) sent = Release(peer);
    Held& held = m_held[peer];
    if (held.relays.empty()) {
        held.batch = m_nextBatch++;
        m_flushes.push_back({m_clock() + m_config.stateBatchWindow, peer, held.batch});
    }
    held.relays.push_back(relay);
    held.bytes += relay->size();
    return sent;
}

uint64_t StateBatcher::ReleaseDue() {
    if (m_flushes.empty()) return 0;
    double now = m_clock();
    uint64_t sent = 0;
    while (!m_flushes.empty() && m_flushes.front().due <= now) {
        Flush flush = m_flushes.front();
        m_flushes.pop_front();
        if (flush.peer < m_held.size() && m_held[flush.peer].batch == flush.batch) sent += Release(flush.peer);
    }
    return sent;
}

void StateBatcher::Discard(PeerId peer) {
    if (peer >= m_held.size()) return;
    m_held[peer].relays.clear();
    m_held[peer].bytes = 0;
}

uint64_t StateBatcher::Release(PeerId peer) {
    Held& held = m_held[peer];
    if (held.relays.empty()) return 0;
    uint64_t count = held.relays.size();
    if (m_metrics) m_metrics->ObserveStateBatch(count);
    if (count == 1) {
        Send(peer, *held.relays.front());
    } else {
        m_batch.clear();
        m_batch.append(BATCH_TAG_BYTES, sizeof BATCH_TAG_BYTES);
        PutVarint(m_batch, held.bytes);
        for (auto& relay : held.relays) m_batch += *relay;
        Send(peer, m_batch);
    }
    held.relays.clear();
    held.bytes = 0;
    return count;
}

void StateBatcher::Send(PeerId peer, const std::string& bytes) {
    PeerId one[] = {peer};
    m_transport.Send(one, Channel::Unreliable, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (m_metrics) m_metrics->CountSent(bytes, 1);
}

void StateBatcher::MeasureLoad() {
    double now = m_clock();
    double waited = m_transport.WaitedSeconds();
    if (!m_measuring) {
        m_measuring = true;
        m_windowStart = now;
        m_waitedAtWindowStart = waited;
        return;
    }
    double window = now - m_windowStart;
    if (window < LOAD_WINDOW_SECONDS) return;
    // Busy is whatever was not spent waiting for input: work, and waiting for a CPU to work on.
    m_busyRatio = std::clamp(1.0 - (waited - m_waitedAtWindowStart) / window, 0.0, 1.0);
    if (m_busyRatio > m_config.busyThreshold + BUSY_HYSTERESIS) m_busy = true;
    if (m_busyRatio < m_config.busyThreshold - BUSY_HYSTERESIS) m_busy = false;
    m_windowStart = now;
    m_waitedAtWindowStart = waited;
}

}  // namespace Engine
