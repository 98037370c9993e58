// Attacks on the room server over real UDP on loopback, the server serving on a thread of this
// process: a flood of half-open connection requests, and messages over the size limit.

#include <gtest/gtest.h>

#include <enet/enet.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ConnectFlood.h"
#include "SlotSquatter.h"
#include "UdpClient.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/net/RoomServerHost.h"
#include "platform/runtime/Log.h"

namespace Engine::NetTest {
namespace {

namespace pb = knockoff::net;
using Clock = std::chrono::steady_clock;

class UdpAttack : public ::testing::Test {
protected:
    // Only the server's logger captures, so the clients' own messages never enter the counts of
    // LinesWith.
    UdpAttack() {
        serverLog.SetConsole(false);
        serverLog.SetCapture(true);
        clientLog.SetConsole(false);
    }
    // A test that never got as far as StartServer leaves host null.
    ~UdpAttack() override {
        if (host) host->Stop();
    }

    // Whatever address and port the caller put in the options are overwritten. Port 0 lets the
    // system pick a free one, so the real port can be read only after Open. A failed ASSERT
    // returns from this method alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartServer(EnetServerOptions options = {}, ServerConfig config = {}) {
        options.bindAddress = "127.0.0.1";
        options.port = 0;
        host = std::make_unique<RoomServerHost>(serverLog, config);
        ASSERT_TRUE(host->Open(options)) << Logged();
        port = host->Port();
        host->Start(0);
    }

    std::string Logged() const {
        std::string text;
        for (auto& entry : serverLog.Captured()) text += entry.text + "\n";
        return text;
    }
    // Counts log entries, not occurrences: an entry that holds the fragment twice still adds one.
    int LinesWith(const std::string& fragment) const {
        int n = 0;
        for (auto& entry : serverLog.Captured()) n += entry.text.find(fragment) != std::string::npos;
        return n;
    }

    // Three honest clients connect one after another while an attack goes on; each must be
    // welcomed within the 3 s the game gives a connect. They are kept in `honest`, connected.
    void ExpectHonestClientsGetIn(std::vector<std::unique_ptr<UdpClient>>& honest, const char* during) {
        for (int i = 0; i < 3; ++i) {
            honest.push_back(std::make_unique<UdpClient>(port, clientLog));
            UdpClient& peer = *honest.back();
            auto start = Clock::now();
            ASSERT_TRUE(peer.connection->Connect());
            EXPECT_TRUE(Until({&peer}, [&] { return peer.welcomed || !peer.disconnects.empty(); },
                              std::chrono::seconds(8)));
            EXPECT_TRUE(peer.welcomed)
                << "honest client " << i << " was not let in" << during
                << (peer.disconnects.empty() ? "" : fmt::format(" ({})", DisconnectCauseName(peer.disconnects[0])));
            EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0) << "honest client " << i;
        }
    }

    // Declared before host, so it is destroyed after the host that was given it.
    Logger serverLog;
    Logger clientLog;  // the honest clients', all on the test's thread
    std::unique_ptr<RoomServerHost> host;
    uint16_t port = 0;
};

// ---- half-open flood ----

struct FloodCase {
    // Also becomes the suffix of the gtest name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    std::vector<std::string> floodAddresses;  // each on this machine's loopback
    int socketsPerAddress;
    // gtest finds this by argument-dependent lookup and prints the name in failures in place of
    // the raw bytes.
    friend void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }
};

// 127.0.0.first .. 127.0.0.(first + count - 1)
std::vector<std::string> LoopbackAddresses(int first, int count) {
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) addresses.push_back(fmt::format("127.0.0.{}", first + i));
    return addresses;
}

class HalfOpenFloodTest : public UdpAttack, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(HalfOpenFloodTest, HonestClientsConnectWhileTheFloodGoesOn) {
    const FloodCase& c = GetParam();
    // A small server, so that without limits the flood would hold every slot within milliseconds.
    EnetServerOptions options;
    options.maxPeers = 64;
    options.halfOpen.total = 40;
    options.halfOpen.perHost = 12;
    options.halfOpen.perSource = 4;
    ASSERT_NO_FATAL_FAILURE(StartServer(options));

    const double RATE = 5000;  // requests a second, all flood sockets together
    std::vector<std::unique_ptr<ConnectFlood>> floods;
    std::vector<std::string> sources;  // "ADDRESS:PORT" of each flood
    for (const std::string& address : c.floodAddresses)
        for (int i = 0; i < c.socketsPerAddress; ++i) {
            floods.push_back(std::make_unique<ConnectFlood>());
            ASSERT_TRUE(floods.back()->Open(address, "127.0.0.1", port)) << address;
            sources.push_back(fmt::format("{}:{}", address, floods.back()->Port()));
        }
    for (auto& flood : floods) flood->Start(RATE / double(floods.size()), 30.0);
    auto sent = [&] {
        uint64_t n = 0;
        for (auto& flood : floods) n += flood->Sent();
        return n;
    };
    ASSERT_TRUE(Until({}, [&] { return sent() >= 1000; })) << "the flood did not get going";

    std::vector<std::unique_ptr<UdpClient>> honest;
    ASSERT_NO_FATAL_FAILURE(ExpectHonestClientsGetIn(honest, " during the flood"));
    uint64_t flooded = sent();
    for (auto& flood : floods) flood->Stop();
    EXPECT_GE(flooded, 1000u);

    // Refusals are logged, each flooding socket named at most once in this (short) interval.
    EXPECT_GE(LinesWith("refused connection attempts from"), 1) << Logged();
    for (const std::string& source : sources)
        EXPECT_LE(LinesWith("refused connection attempts from " + source + ":"), 1) << source << "\n" << Logged();
}

INSTANTIATE_TEST_SUITE_P(Sources, HalfOpenFloodTest,
                         ::testing::Values(FloodCase{"one_socket_of_the_clients_address", {"127.0.0.1"}, 1},
                                           FloodCase{"one_socket_of_another_address", {"127.0.0.2"}, 1},
                                           FloodCase{"many_sockets_of_one_address", {"127.0.0.3"}, 12},
                                           FloodCase{"a_few_addresses", {"127.0.0.4", "127.0.0.5", "127.0.0.6"}, 4},
                                           // Each address within its own caps, all together far over the total.
                                           FloodCase{"many_addresses", LoopbackAddresses(10, 17), 4},
                                           FloodCase{"very_many_addresses", LoopbackAddresses(30, 120), 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Honest clients of one address connecting one after another, faster than the guard sweeps its
// slots: a completed connection no longer counts as half-open, so none of them is refused (and
// made to wait for its transport's resend, half a second later).
TEST_F(UdpAttack, ManyClientsOfOneAddressConnectInQuickSuccession) {
    EnetServerOptions options;
    // The vector keeps all 30 clients alive to the end. If finished connections still counted as
    // half-open, the fifth client would already be over the 4 allowed for its address.
    options.halfOpen.perHost = 4;
    options.halfOpen.perSource = 2;
    ASSERT_NO_FATAL_FAILURE(StartServer(options));
    std::vector<std::unique_ptr<UdpClient>> peers;
    for (int i = 0; i < 30; ++i) {
        peers.push_back(std::make_unique<UdpClient>(port, clientLog));
        UdpClient& peer = *peers.back();
        ASSERT_TRUE(peer.connection->Connect());
        ASSERT_TRUE(Until({&peer}, [&] { return peer.welcomed; })) << "client " << i;
    }
    EXPECT_EQ(LinesWith("refused connection attempts"), 0) << Logged();
}

// ---- connection slots ----

struct SquatCase {
    const char* name;
    std::vector<std::string> addresses;
    int sockets;         // per address
    int peersPerSocket;
    friend void PrintTo(const SquatCase& c, std::ostream* os) { *os << c.name; }
};

class SlotSquatTest : public UdpAttack, public ::testing::WithParamInterface<SquatCase> {};

// Completed handshakes and a Hello, then silence, from far more connections than the server has
// slots: each address keeps its share, and honest clients of another still get in.
TEST_P(SlotSquatTest, HonestClientsConnectWhileOneAddressHoldsItsShare) {
    const SquatCase& c = GetParam();
    EnetServerOptions options;
    options.maxPeers = 64;
    ServerConfig config;
    config.maxPeersPerAddress = 8;
    ASSERT_NO_FATAL_FAILURE(StartServer(options, config));
    std::vector<std::unique_ptr<SlotSquatter>> squatters;
    for (const std::string& address : c.addresses) {
        squatters.push_back(std::make_unique<SlotSquatter>());
        ASSERT_TRUE(squatters.back()->Open(address, port, size_t(c.sockets), size_t(c.peersPerSocket))) << address;
        squatters.back()->Start(30.0);
    }
    const int share = int(c.addresses.size()) * 8;
    auto welcomed = [&] {
        int n = 0;
        for (auto& s : squatters) n += s->Welcomed();
        return n;
    };
    auto refused = [&] {
        int n = 0;
        for (auto& s : squatters) n += s->Refused();
        return n;
    };
    // Their shares taken, the rest turned away (or still knocking: the attack goes on meanwhile).
    ASSERT_TRUE(Until({}, [&] { return welcomed() >= share && refused() > 0; }, std::chrono::seconds(10)))
        << welcomed() << " squatters welcomed, " << refused() << " turned away";

    std::vector<std::unique_ptr<UdpClient>> honest;
    ASSERT_NO_FATAL_FAILURE(ExpectHonestClientsGetIn(honest, ""));
    for (auto& s : squatters) s->Stop();
    for (auto& s : squatters) EXPECT_LE(s->Welcomed(), 8);
    // Turned away in a few lines an address, not one a connection.
    EXPECT_LE(LinesWith("turned away"), int(c.addresses.size()) * 5) << Logged();
    EXPECT_GE(LinesWith("turned away"), 1);
}

INSTANTIATE_TEST_SUITE_P(Squatters, SlotSquatTest,
                         ::testing::Values(SquatCase{"one_address", {"127.0.0.2"}, 32, 4},
                                           SquatCase{"a_few_addresses", LoopbackAddresses(3, 4), 8, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- messages over the size limit ----

// A client speaking ENet directly, with ENet's own size ceiling raised: what an attacker uses.
class RawEnetPeer {
public:
    // Destroying the host also frees its peers, so m_peer needs no release of its own.
    ~RawEnetPeer() {
        if (m_host) enet_host_destroy(m_host);
    }
    // Succeeds only after two stages: ENet's own handshake, then a hello with the current protocol
    // version that the server answers with a welcome. A message sent after this therefore comes
    // from an accepted client.
    bool Connect(uint16_t port) {
        m_host = enet_host_create(nullptr, 1, CHANNEL_COUNT, 0, 0);
        if (!m_host) return false;
        // enet_peer_send refuses packets above this size, so it has to stay over the largest case,
        // 200 KiB.
        m_host->maximumPacketSize = 1024 * 1024;
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        // This only queues the request; it is the servicing below that sends it and sees the
        // answer.
        m_peer = enet_host_connect(m_host, &address, CHANNEL_COUNT, 0);
        if (!ServiceUntil([&] { return m_connected; })) return false;
        pb::ClientMessage hello;
        hello.mutable_hello()->set_protocol_version(PROTOCOL_VERSION);
        Send(Channel::Reliable, hello.SerializeAsString());
        return ServiceUntil([&] { return m_welcomed; });
    }
    void Send(Channel channel, const std::string& bytes) {
        // ENet copies the bytes here, so the caller's string may be a temporary.
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // A queued packet belongs to ENet; one that was refused still belongs to the caller and
        // has to be destroyed here.
        if (enet_peer_send(m_peer, uint8_t(channel), packet) != 0) enet_packet_destroy(packet);
        enet_host_flush(m_host);
    }
    // Each round handles events until none arrives for 1 ms, then looks at the condition again.
    // The final done() counts a condition that came true in the round that passed the deadline.
    bool ServiceUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
        auto deadline = Clock::now() + timeout;
        while (!done() && Clock::now() < deadline) {
            ENetEvent e;
            while (enet_host_service(m_host, &e, 1) > 0) {
                if (e.type == ENET_EVENT_TYPE_CONNECT) m_connected = true;
                if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
                    m_disconnected = true;
                    // Holds the number the other side gave when it disconnected, or 0 if there was
                    // none, as after a timeout.
                    m_cause = e.data;
                }
                if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    pb::ServerMessage m;
                    // Uses |= so that a later message of another kind does not undo the welcome.
                    m_welcomed |= m.ParseFromArray(e.packet->data, int(e.packet->dataLength)) && m.has_welcome();
                    enet_packet_destroy(e.packet);
                }
            }
        }
        return done();
    }
    bool Disconnected() const { return m_disconnected; }
    // Means something only once Disconnected() is true; before that it is 0.
    uint32_t Cause() const { return m_cause; }

private:
    ENetHost* m_host = nullptr;
    ENetPeer* m_peer = nullptr;
    bool m_connected = false, m_welcomed = false, m_disconnected = false;
    uint32_t m_cause = 0;
};

struct OversizedCase {
    const char* name;
    Channel channel;
    size_t bytes;
    friend void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.name; }
};

class OversizedTest : public UdpAttack, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedTest, EndsTheSendersConnectionWithItsCauseAndIsCounted) {
    const OversizedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartServer());
    RawEnetPeer attacker;
    ASSERT_TRUE(attacker.Connect(port));
    // The filler is not meant as a message. The cause checked below has to come from the length,
    // not from the content.
    attacker.Send(c.channel, std::string(c.bytes, '\x01'));
    ASSERT_TRUE(attacker.ServiceUntil([&] { return attacker.Disconnected(); })) << "still connected\n" << Logged();
    // The cause travels as the data of ENet's disconnect, so the client learns it without any
    // further message.
    EXPECT_STREQ(DisconnectCauseName(DisconnectCause(attacker.Cause())), "MessageTooLarge");
    EXPECT_EQ(LinesWith("dropped oversized message"), 1) << Logged();
    EXPECT_EQ(LinesWith("MessageTooLarge"), 1) << Logged();

    // The server goes on serving others.
    UdpClient honest(port, clientLog);
    ASSERT_TRUE(honest.connection->Connect());
    EXPECT_TRUE(Until({&honest}, [&] { return honest.welcomed; }));
}

// The excess alone, 4000 or 2000 bytes, is more than one datagram at ENet's default MTU of about
// 1400, so each of these messages travels in fragments.
INSTANTIATE_TEST_SUITE_P(Channels, OversizedTest,
                         ::testing::Values(OversizedCase{"reliable", Channel::Reliable, MAX_RELIABLE_MESSAGE_BYTES + 4000},
                                           OversizedCase{"reliable_far_over", Channel::Reliable, 200 * 1024},
                                           OversizedCase{"unreliable", Channel::Unreliable, MAX_UNRELIABLE_MESSAGE_BYTES + 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A remote call of exactly the limit is an honest one: its relay (the call plus the server's
// stamps) is a little larger, and still reaches the other participant.
TEST_F(UdpAttack, ACallOfExactlyTheLimitReachesTheOtherParticipant) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    UdpClient a(port, clientLog), b(port, clientLog);
    ASSERT_TRUE(a.connection->Connect());
    ASSERT_TRUE(b.connection->Connect());
    ASSERT_TRUE(Until({&a, &b}, [&] { return a.welcomed && b.welcomed; })) << Logged();
    // The room has to exist before b asks for a random one, or b would find nothing to join.
    a.connection->CreateRoom("big", 2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return !a.room.empty(); }));
    b.connection->JoinRandomRoom(2);
    ASSERT_TRUE(Until({&a, &b}, [&] { return !b.room.empty(); }));

    pb::ClientMessage call;
    call.mutable_rpc()->set_view_id(1);
    call.mutable_rpc()->set_method("BigRPC");
    auto* arg = call.mutable_rpc()->add_args();
    size_t limit = a.connection->Limits().reliableBytes;
    size_t text = limit;
    // Shortens the text until the whole encoded message fits, as field tags, lengths, view id and
    // method name take room too. The decrement comes before the use, so text ends as the length
    // really sent.
    do {
        arg->set_string_value(std::string(--text, 'x'));
    } while (call.ByteSizeLong() > limit);
    // Losing one character can shrink the encoding by two bytes where a length prefix gets
    // shorter, as from 128 to 127, and so step over the limit. This makes sure the size was hit
    // exactly.
    ASSERT_EQ(call.ByteSizeLong(), limit);
    ASSERT_TRUE(a.connection->Send(call));
    ASSERT_TRUE(Until({&a, &b}, [&] { return b.Find(pb::ServerMessage::kRpc) != nullptr; })) << Logged();
    EXPECT_EQ(b.Find(pb::ServerMessage::kRpc)->rpc().args(0).string_value().size(), text);
    EXPECT_TRUE(a.disconnects.empty());
    EXPECT_TRUE(b.disconnects.empty());
}

}  // namespace
}  // namespace Engine::NetTest
