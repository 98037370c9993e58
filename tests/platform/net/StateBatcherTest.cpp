// The state batcher on its own: which rooms' relays it holds, when held relays leave and in what
// datagrams, and the load it measures on the server's clock.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/net/StateBatcher.h"
#include "platform/net/proto/room.pb.h"

namespace Engine {
namespace {

namespace pb = knockoff::net;

// Records every datagram; its idle time is what the test says.
class RecordingTransport final : public ServerTransport {
public:
    struct Sent {
        PeerId peer;
        Channel channel;
        std::string bytes;
    };
    std::vector<Sent> sent;
    double waited = 0;

    bool Poll(TransportEvent&, int) override { return false; }
    void Send(std::span<const PeerId> peers, Channel channel, std::span<const uint8_t> data) override {
        for (PeerId peer : peers) sent.push_back({peer, channel, std::string(data.begin(), data.end())});
    }
    void Disconnect(PeerId, DisconnectCause) override {}
    void Flush() override {}
    std::string PeerAddress(PeerId) const override { return "test"; }
    double WaitedSeconds() const override { return waited; }
};

ServerConfig Config(StateBatching batching) {
    ServerConfig config;
    config.stateBatching = batching;
    return config;
}

std::shared_ptr<const std::string> Relay(uint32_t sender, size_t recordBytes = 20) {
    pb::ServerMessage message;
    message.mutable_state()->set_sender(sender);
    message.mutable_state()->set_records(std::string(recordBytes, 'r'));
    return std::make_shared<const std::string>(message.SerializeAsString());
}

struct StateBatcherTest : ::testing::Test {
    RecordingTransport transport;
    ManualClock clock;
    ServerConfig config = Config(StateBatching::Always);
    std::unique_ptr<StateBatcher> batcher = std::make_unique<StateBatcher>(transport, config, clock.Source());

    void Remake(ServerConfig changed) {
        config = changed;
        batcher = std::make_unique<StateBatcher>(transport, config, clock.Source());
    }
    // The senders of the relays in one datagram, read back as a client reads it.
    std::vector<uint32_t> Senders(const std::string& datagram) const {
        pb::ServerMessage message;
        EXPECT_TRUE(message.ParseFromString(datagram));
        std::vector<uint32_t> out;
        if (message.has_state()) out.push_back(message.state().sender());
        for (auto& state : message.state_batch().states()) out.push_back(state.sender());
        return out;
    }
};

struct HoldCase {
    const char* what;
    StateBatching batching;
    bool busy;
    int activeInRoom;
    bool holds;
    friend void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.what; }
};

const HoldCase HOLD_CASES[] = {
    {"always, three in the room", StateBatching::Always, false, 3, true},
    {"always, two in the room: nothing to share a datagram with", StateBatching::Always, false, 2, false},
    {"never", StateBatching::Never, true, 5, false},
    {"when busy, and busy", StateBatching::WhenBusy, true, 5, true},
    {"when busy, and idle", StateBatching::WhenBusy, false, 5, false},
};

struct StateBatcherHolds : StateBatcherTest, ::testing::WithParamInterface<HoldCase> {};

TEST_P(StateBatcherHolds, ByModeLoadAndRoomSize) {
    const HoldCase& c = GetParam();
    Remake(Config(c.batching));
    batcher->MeasureLoad();
    clock.Advance(1.0);
    transport.waited = c.busy ? 0.0 : 1.0;
    batcher->MeasureLoad();
    EXPECT_EQ(batcher->Holds(c.activeInRoom), c.holds);
}

INSTANTIATE_TEST_SUITE_P(Modes, StateBatcherHolds, ::testing::ValuesIn(HOLD_CASES));

TEST_F(StateBatcherTest, HeldRelaysLeaveTogetherWhenTheWindowIsOver) {
    EXPECT_EQ(batcher->Hold(7, Relay(1)), 0u);
    EXPECT_EQ(batcher->Hold(7, Relay(2)), 0u);
    EXPECT_EQ(batcher->Hold(8, Relay(1)), 0u);
    clock.Advance(config.stateBatchWindow / 2);
    EXPECT_EQ(batcher->ReleaseDue(), 0u);
    EXPECT_TRUE(transport.sent.empty());
    clock.Advance(config.stateBatchWindow / 2);
    EXPECT_EQ(batcher->ReleaseDue(), 3u) << "messages are counted per relay, not per datagram";
    ASSERT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[0].peer, 7u);
    EXPECT_EQ(transport.sent[0].channel, Channel::Unreliable);
    EXPECT_EQ(Senders(transport.sent[0].bytes), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(transport.sent[1].bytes, *Relay(1)) << "a lone relay leaves as it came";
}

TEST_F(StateBatcherTest, ABatchThatWouldOutgrowADatagramLeavesFirst) {
    auto big = Relay(3, config.stateBatchBytes / 2);
    EXPECT_EQ(batcher->Hold(4, big), 0u);
    EXPECT_EQ(batcher->Hold(4, big), 1u) << "the first leaves at once to make room";
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_LE(transport.sent[0].bytes.size(), config.stateBatchBytes);
    clock.Advance(config.stateBatchWindow);
    EXPECT_EQ(batcher->ReleaseDue(), 1u);
}

TEST_F(StateBatcherTest, ADiscardedBatchNeitherLeavesNorCutsTheNextOnesWindowShort) {
    batcher->Hold(5, Relay(1));
    clock.Advance(config.stateBatchWindow / 2);
    batcher->Discard(5);
    batcher->Hold(5, Relay(2));
    clock.Advance(config.stateBatchWindow / 2);
    EXPECT_EQ(batcher->ReleaseDue(), 0u) << "the discarded batch's window is over, the new one's is not";
    clock.Advance(config.stateBatchWindow / 2);
    EXPECT_EQ(batcher->ReleaseDue(), 1u);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(Senders(transport.sent[0].bytes), (std::vector<uint32_t>{2}));
}

// The loop's share of time not spent waiting for input, per half-second window of the server's
// clock, with hysteresis of 0.1 around the threshold (0.5).
TEST_F(StateBatcherTest, TheLoadIsMeasuredOnTheServersClockWithHysteresis) {
    Remake(Config(StateBatching::WhenBusy));
    struct Window {
        double seconds;
        double waited;  // of it
        double ratio;   // expected
        bool busy;
    };
    const Window windows[] = {
        {0.5, 0.1, 0.8, true},
        {0.5, 0.225, 0.55, true},   // within the band: stays busy
        {1.0, 0.65, 0.35, false},
        {0.5, 0.225, 0.55, false},  // within the band: stays idle
        {0.5, 0.0, 1.0, true},
    };
    batcher->MeasureLoad();
    for (const Window& w : windows) {
        clock.Advance(w.seconds);
        transport.waited += w.waited;
        batcher->MeasureLoad();
        EXPECT_NEAR(batcher->BusyRatio(), w.ratio, 1e-9) << "window of " << w.seconds << " s, " << w.waited << " waited";
        EXPECT_EQ(batcher->IsBusy(), w.busy) << "ratio " << w.ratio;
    }
    clock.Advance(0.25);
    transport.waited += 0.25;
    batcher->MeasureLoad();
    EXPECT_EQ(batcher->BusyRatio(), 1.0) << "a window shorter than half a second says nothing yet";
}

}  // namespace
}  // namespace Engine
