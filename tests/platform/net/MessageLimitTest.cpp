// One limit on message sizes: the server's setting, which its clients learn in the Welcome. A
// client refuses to send over it; a sender that does anyway is let go by the server (see the
// oversized cases of BadInputTest and UdpAttackTest).

#include "LockstepNet.h"

#include <functional>

#include <fmt/format.h>

namespace Engine::NetTest {
namespace {

ServerConfig SmallLimits() {
    ServerConfig config;
    config.messageLimits.reliableBytes = 2048;
    config.messageLimits.unreliableBytes = 1200;
    return config;
}

// A message whose largest field holds `text` bytes.
struct SendCase {
    const char* name;
    Channel channel;
    std::function<pb::ClientMessage(size_t text)> make;
    friend void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<SendCase> SendCases() {
    return {
        {"remote_call", Channel::Reliable,
         [](size_t text) {
             pb::ClientMessage m;
             m.mutable_rpc()->set_view_id(1);
             m.mutable_rpc()->set_method("SayRPC");
             m.mutable_rpc()->add_args()->set_string_value(std::string(text, 'x'));
             return m;
         }},
        {"event", Channel::Reliable,
         [](size_t text) {
             pb::ClientMessage m;
             m.mutable_event()->set_code(3);
             m.mutable_event()->mutable_content()->set_bytes_value(std::string(text, '\0'));
             return m;
         }},
        {"creation", Channel::Reliable,
         [](size_t text) {
             pb::ClientMessage m;
             m.mutable_create_object()->set_template_name("Thing");
             m.mutable_create_object()->add_view_ids(1001);
             m.mutable_create_object()->add_data()->set_string_value(std::string(text, 'x'));
             return m;
         }},
        {"state_update", Channel::Unreliable,
         [](size_t text) {
             pb::ClientMessage m;
             m.mutable_state()->set_records(std::string(text, '\0'));
             return m;
         }},
    };
}

class ClientLimitTest : public LockstepNet, public ::testing::WithParamInterface<SendCase> {
protected:
    ClientLimitTest() : LockstepNet(SmallLimits()) {}
};

TEST_P(ClientLimitTest, AMessageOverTheServersLimitIsNotSentAndSaysSo) {
    const SendCase& c = GetParam();
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    // The server's own setting, not the protocol's default, is what the client holds to.
    EXPECT_EQ(a->Limits().reliableBytes, 2048u);
    EXPECT_EQ(a->Limits().unreliableBytes, 1200u);
    size_t limit = a->Limits().For(c.channel);
    ClearInboxes();
    uint64_t in = server->Stats().messagesIn;

    pb::ClientMessage over = c.make(limit);  // the field alone is the limit; with its framing, over
    ASSERT_GT(over.ByteSizeLong(), limit);
    EXPECT_FALSE(a->Send(over, c.channel));
    Step();
    EXPECT_EQ(server->Stats().messagesIn, in);
    EXPECT_TRUE(clientLog.Contains(fmt::format("not sent: over the server's limit of {} bytes", limit)))
        << (clientLog.Captured().empty() ? "" : clientLog.Captured().back().text);
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(b.inbox.empty());

    pb::ClientMessage within = c.make(limit - 100);
    ASSERT_LE(within.ByteSizeLong(), limit);
    EXPECT_TRUE(a->Send(within, c.channel));
    Step();
    EXPECT_EQ(server->Stats().messagesIn, in + 1);
    EXPECT_EQ(server->Stats().Drops(DropReason::Oversized), 0u);
    EXPECT_TRUE(a->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Messages, ClientLimitTest, ::testing::ValuesIn(SendCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sender that ignores the limit anyway is dropped, told why, and its room sees it leave.
class ServerLimitTest : public LockstepNet {
protected:
    ServerLimitTest() : LockstepNet(SmallLimits()) {}
};

TEST_F(ServerLimitTest, TheServersOwnSettingEndsAnOversizedSendersConnection) {
    TestClient& a = Matchmake("a", 0);
    TestClient& b = Matchmake("b", 0);
    ClearInboxes();
    std::vector<uint8_t> bytes(3000, 0);  // under the protocol's default, over this server's limit
    a->SendRaw(Channel::Reliable, bytes);
    Step();
    EXPECT_EQ(Drops(DropReason::Oversized), 1u);
    ASSERT_EQ(a.disconnects.size(), 1u);
    EXPECT_EQ(a.disconnects[0], DisconnectCause::MessageTooLarge);
    EXPECT_TRUE(log.Contains("dropped oversized message from peer"));
    EXPECT_TRUE(log.Contains("3000 bytes on the reliable channel (limit 2048)"));
    ASSERT_NE(b.Last(pb::ServerMessage::kPlayerLeft), nullptr);
    EXPECT_EQ(b.Latest(pb::ServerMessage::kPlayerLeft).player_left().actor(), a.actor);
}

}  // namespace
}  // namespace Engine::NetTest
