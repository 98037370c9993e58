// Beacons of games on the local network: what reads as one, what is ignored, how floods and
// silence are handled, and one broadcast heard through a real socket.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "platform/net/LanBeacon.h"
#include "platform/net/LanBeaconListener.h"
#include "platform/net/LanBeaconSender.h"
#include "platform/net/Protocol.h"
#include "platform/runtime/Log.h"

using namespace Engine;

namespace {

struct QuietLog : Logger {
    QuietLog() {
        SetConsole(false);
        SetCapture(true);
    }
};

BeaconInfo Royale() {
    BeaconInfo info;
    info.protocolVersion = PROTOCOL_VERSION;
    info.port = 7350;
    info.players = 2;
    info.capacity = 5;
    info.name = "Mika's battle royale";
    info.nickname = "Mika";
    info.mode = "royale";
    info.room = "room-3";
    return info;
}

std::string With(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

TEST(LanBeacon, ABeaconReadsBackAsSentAndLongTextsAreCutAtACharacter) {
    std::string why;
    std::optional<BeaconInfo> read = LanBeacon::Decode(LanBeacon::Encode(Royale()), why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->name, "Mika's battle royale");
    EXPECT_EQ(read->nickname, "Mika");
    EXPECT_EQ(read->mode, "royale");
    EXPECT_EQ(read->room, "room-3");
    EXPECT_EQ(read->port, 7350);
    EXPECT_EQ(read->players, 2);
    EXPECT_EQ(read->capacity, 5);

    BeaconInfo longer = Royale();
    longer.nickname = std::string(63, 'a') + "\xC3\xA9";
    read = LanBeacon::Decode(LanBeacon::Encode(longer), why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->nickname, std::string(63, 'a'));
}

TEST(LanBeacon, MalformedBeaconsAreIgnoredWithTheirReason) {
    const std::string good = LanBeacon::Encode(Royale());
    const size_t nameLength = 14;  // magic 4, format 1, version 4, port 2, players 1, capacity 1, then the name's length
    BeaconInfo otherVersion = Royale();
    otherVersion.protocolVersion = PROTOCOL_VERSION + 1;
    BeaconInfo crowded = Royale();
    crowded.players = 6;
    BeaconInfo noPort = Royale();
    noPort.port = 0;
    BeaconInfo unnamed = Royale();
    unnamed.name.clear();
    BeaconInfo control = Royale();
    control.nickname = "Mi\x1bka";
    BeaconInfo notUtf8 = Royale();
    notUtf8.room = "room-\xFF";
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another program's datagram", "M-SEARCH * HTTP/1.1\r\n"},
        {"magic only", "KOLB"},
        {"another beacon format", With(good, 4, char(LanBeacon::FORMAT_VERSION + 1))},
        {"another room protocol", LanBeacon::Encode(otherVersion)},
        {"cut inside the header", good.substr(0, 10)},
        {"cut inside a text", good.substr(0, good.size() - 2)},
        {"a text's length past the end", With(good, nameLength, char(200))},
        {"bytes past the end", good + "x"},
        {"more players than seats", LanBeacon::Encode(crowded)},
        {"port 0", LanBeacon::Encode(noPort)},
        {"no name", LanBeacon::Encode(unnamed)},
        {"a control character", LanBeacon::Encode(control)},
        {"not UTF-8", LanBeacon::Encode(notUtf8)},
        {"over the size limit", good + std::string(LanBeacon::MAX_BEACON_BYTES, 'x')},
    };
    QuietLog log;
    LanBeaconListener listener(log);
    double now = 0;
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(LanBeacon::Decode(c.bytes, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        // One sender each, so the flood cap plays no part.
        listener.Receive(c.bytes, fmt::format("10.0.0.{}", int(&c - cases) + 1), now += 0.01);
        EXPECT_TRUE(listener.Games().empty()) << c.name;
    }
    EXPECT_EQ(listener.Ignored(), std::size(cases));
    EXPECT_EQ(log.Count(LogLevel::Warning), LanBeaconListener::WARNINGS_PER_INTERVAL) << "the log is capped";
    EXPECT_TRUE(log.Contains("LAN games: beacon from 10.0.0.1 ignored: not a game beacon"));
    listener.Poll(now + LanBeaconListener::WARNING_INTERVAL);
    EXPECT_TRUE(log.Contains(fmt::format("LAN games: {} more beacons ignored",
                                         std::size(cases) - LanBeaconListener::WARNINGS_PER_INTERVAL)));
}

// One entry per server; a game not heard for 3 s is dropped; a sender over a few beacons a
// second is ignored until it calms down, and others are still heard meanwhile.
TEST(LanBeacon, TheListKeepsOneEntryPerServerForgetsSilentOnesAndIgnoresFloods) {
    QuietLog log;
    LanBeaconListener listener(log);
    std::string beacon = LanBeacon::Encode(Royale());
    listener.Receive(beacon, "10.0.0.1", 0.0);
    BeaconInfo another = Royale();
    another.port = 7400;
    listener.Receive(LanBeacon::Encode(another), "10.0.0.1", 0.1);
    listener.Receive(beacon, "10.0.0.2", 0.2);
    listener.Receive(beacon, "10.0.0.1", 0.9);  // the first again
    listener.Poll(1.0);
    ASSERT_EQ(listener.Games().size(), 3u);
    EXPECT_DOUBLE_EQ(listener.Games()[0].heardAt, 0.9);

    listener.Receive(beacon, "10.0.0.2", 3.5);
    listener.Poll(3.95);
    ASSERT_EQ(listener.Games().size(), 1u) << "10.0.0.1 was last heard 3.05 s ago";
    EXPECT_EQ(listener.Games()[0].address, "10.0.0.2");

    BeaconInfo changed = Royale();
    changed.players = 3;
    for (int i = 0; i < 50; ++i) listener.Receive(LanBeacon::Encode(changed), "10.0.0.9", 4.0 + i * 0.001);
    ASSERT_EQ(listener.Games().size(), 2u);
    EXPECT_GT(listener.Ignored(), 40u);
    EXPECT_LE(log.Count(LogLevel::Warning), LanBeaconListener::WARNINGS_PER_INTERVAL);
    listener.Receive(beacon, "10.0.0.2", 4.5);
    EXPECT_DOUBLE_EQ(listener.Games()[0].heardAt, 4.5) << "others are heard during a flood";
    listener.Receive(beacon, "10.0.0.9", 5.2);
    EXPECT_EQ(listener.Games()[1].info.players, 2) << "heard again once the flood's second is over";
}

// Through the sockets: a beacon broadcast on this machine's interfaces reaches a listener on
// the beacon port (another port here than the games', so no game running here interferes).
TEST(LanBeacon, ABroadcastBeaconIsHeardOnTheSameMachine) {
    QuietLog log;
    const uint16_t port = 47351;
    LanBeaconListener listener(log, port);
    ASSERT_TRUE(listener.Open());
    LanBeaconSender sender(log, port);
    if (sender.Send(Royale()) == 0) GTEST_SKIP() << "no network interface that broadcasts is up here";
    for (int i = 0; i < 200 && listener.Games().empty(); ++i) {
        listener.Poll(0);
        if (listener.Games().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(listener.Games().size(), 1u) << "no beacon within 2 s";
    EXPECT_EQ(listener.Games()[0].info.name, "Mika's battle royale");
}

}  // namespace
