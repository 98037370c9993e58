// What the room server counts for its operators and how a draining node answers seat requests,
// in lockstep over the in-memory network; and the --metrics address.

#include "LockstepNet.h"

#include <string>

#include "platform/net/MetricsEndpoint.h"
#include "platform/net/ServerMetrics.h"
#include "platform/net/StateStream.h"

namespace Engine::NetTest {
namespace {

// The value of the sample `name{labels}` in the rendering, or -1 when there is none.
double Sample(const std::string& text, const std::string& nameAndLabels) {
    std::string prefix = "\n" + nameAndLabels + " ";
    size_t at = text.find(prefix);
    return at == std::string::npos ? -1 : std::stod(text.substr(at + prefix.size()));
}

std::string OneViewRecords(uint32_t view) {
    StateWriter writer;
    writer.BeginView(view);
    writer.WriteVec2(1.0f, 2.0f);
    writer.EndView();
    return writer.Records();
}

class ServerMetricsTest : public LockstepNet {
protected:
    ServerMetricsTest() { server->SetMetrics(&metrics); }
    std::string Scrape(bool directoryReachable = true) {
        metrics.Publish(*server, 0, directoryReachable);
        return metrics.Render();
    }
    ServerMetrics metrics;
};

TEST_F(ServerMetricsTest, CountsMessagesByKindRoomsByCapacityAndModeAndTheRefusals) {
    TestClient& host = Matchmake("host", 2);  // a join-random with no match, then a create
    TestClient& guest = Matchmake("guest", 2);
    ASSERT_EQ(host.room, guest.room);
    host->LoadScene("Pvp");
    for (int i = 0; i < 3; ++i) host->SendState(OneViewRecords(host.actor * VIEW_ID_BLOCK + 1));
    Step();

    std::string text = Scrape();
    struct Case {
        const char* sample;
        double value;
    } cases[] = {
        {"knockoff_messages_received_total{kind=\"hello\"}", 2},
        {"knockoff_messages_received_total{kind=\"join_random\"}", 2},
        {"knockoff_messages_received_total{kind=\"create_room\"}", 1},
        {"knockoff_messages_received_total{kind=\"load_scene\"}", 1},
        {"knockoff_messages_received_total{kind=\"state\"}", 3},
        {"knockoff_messages_sent_total{kind=\"welcome\"}", 2},
        {"knockoff_messages_sent_total{kind=\"joined\"}", 2},
        {"knockoff_messages_sent_total{kind=\"join_random_failed\"}", 1},
        {"knockoff_messages_sent_total{kind=\"state\"}", 3},  // one recipient each
        {"knockoff_seat_refusals_total{cause=\"no_match\"}", 1},
        {"knockoff_rooms{capacity=\"2\",mode=\"Pvp\"}", 1},
        {"knockoff_participants", 2},
        {"knockoff_peers_connected", 2},
        {"knockoff_draining", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Sample(text, c.sample), c.value) << c.sample << "\n" << text;
    EXPECT_GT(Sample(text, "knockoff_received_bytes_total{kind=\"state\"}"), 3 * 4.0);
    EXPECT_TRUE(metrics.Ready());

    // A published snapshot is what a scrape sees: no room once both have left.
    host->LeaveRoom();
    guest->LeaveRoom();
    Step();
    text = Scrape(false);
    EXPECT_EQ(Sample(text, "knockoff_rooms{capacity=\"2\",mode=\"Pvp\"}"), 0) << text;
    EXPECT_EQ(Sample(text, "knockoff_participants"), 0) << text;
    EXPECT_FALSE(metrics.Ready()) << "a node whose directory cannot be reached takes no new rooms";
}

TEST_F(ServerMetricsTest, ADrainingNodeRefusesNewRoomsWithItsCauseAndStillSeatsJoinsByName) {
    TestClient& host = Matchmake("host", 5);
    ASSERT_FALSE(host.room.empty());
    server->Drain();
    EXPECT_TRUE(server->Draining());
    EXPECT_TRUE(log.Contains("draining"));

    struct Case {
        const char* name;
        bool random;
    } cases[] = {{"random", true}, {"create", false}};
    for (const Case& c : cases) {
        TestClient& late = Connect(c.name);
        if (c.random) late->JoinRandomRoom(5);
        else late->CreateRoom("", 5);
        Step();
        auto body = c.random ? pb::ServerMessage::kJoinRandomFailed : pb::ServerMessage::kCreateRoomFailed;
        ASSERT_NE(late.Last(body), nullptr) << c.name;
        EXPECT_EQ(c.random ? late.Last(body)->join_random_failed().message() : late.Last(body)->create_room_failed().message(),
                  DRAINING_MESSAGE);
        ASSERT_EQ(late.disconnects.size(), 1u) << c.name;
        EXPECT_EQ(late.disconnects[0], DisconnectCause::ServerDraining) << c.name;
        EXPECT_TRUE(late.room.empty());
    }
    // A bot (or a friend) joining its host's room by name still gets in.
    TestClient& bot = Connect("bot");
    bot->JoinRoom(host.room);
    Step();
    EXPECT_EQ(bot.room, host.room);
    EXPECT_TRUE(bot.disconnects.empty());

    std::string text = Scrape();
    EXPECT_EQ(Sample(text, "knockoff_seat_refusals_total{cause=\"draining\"}"), 2) << text;
    EXPECT_EQ(Sample(text, "knockoff_draining"), 1) << text;
    EXPECT_FALSE(metrics.Ready());
    EXPECT_TRUE(metrics.Draining());
}

TEST(MetricsAddress, APortAloneListensOnLoopbackAndAnyOtherAddressIsNamed) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"9350", true, "127.0.0.1", 9350},       {"0", true, "127.0.0.1", 0},
        {"0.0.0.0:9350", true, "0.0.0.0", 9350}, {"[::1]:9350", true, "::1", 9350},
        {"localhost:80", true, "localhost", 80}, {":9350", false, "", 0},
        {"9350x", false, "", 0},                 {"host:70000", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host, error;
        uint16_t port = 1;
        EXPECT_EQ(ParseMetricsAddress(c.text, host, port, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace Engine::NetTest
