#pragma once
// Tuning of the room server and the counters it keeps.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/net/Protocol.h"

namespace Engine {

enum class StateBatching {
    Never,
    WhenBusy,  // once the loop works more than busyThreshold of the time
    Always,
};

struct ServerConfig {
    // Honest play sends about 21 messages a second per participant (a 20 Hz state stream, its
    // calls, the clock's pings): a peer may send messageRate on average and messageBurst at once;
    // floodKickDrops messages over that within one second end its connection (Flooding).
    double messageRate = 60.0;
    double messageBurst = 120.0;
    int floodKickDrops = 60;
    // A room's messages together (a 5-player room at 20 Hz sends about 100 a second), per seat:
    // one room's flood, even of peers each within their own rate, takes no more of the server
    // than its seats allow. Over it, the room's messages are dropped (counted, not kicked).
    double roomRatePerSeat = 50.0;
    double roomBurstPerSeat = 100.0;
    double helloTimeout = 10.0;    // seconds a connected peer may take to say Hello
    // Connections from one IP address at most (a household, a bot-filled room, a small NAT fit;
    // one machine holding the server does not); past it a new one is turned away at once
    // (TooManyConnections). Of the transport's maxPeers slots, the last reservedForNewAddresses
    // (at most an eighth of them) go only to addresses holding none, so many addresses cannot
    // crowd out a new one either.
    size_t maxPeersPerAddress = 32;
    size_t maxPeers = 4095;  // the transport's slots (the host sets it from the transport's options)
    size_t reservedForNewAddresses = 256;
    // Seconds a greeted peer may stay in no room sending nothing but pings before it is let go
    // (LobbyIdle; the game connects again by itself when it next needs the server); 0: never.
    double lobbyIdleTimeout = 300.0;
    // The largest message a peer may send per channel, told to clients in the Welcome; a larger
    // one is dropped and ends the sender's connection (MessageTooLarge).
    MessageLimits messageLimits;
    // The room buffer (created objects and buffered calls, replayed to later arrivals) is shared
    // out equally between the room's seats: a participant's entries are kept up to its share,
    // and past it relayed but not kept (logged once). A room of no capacity has
    // unlimitedRoomSeats shares, and its buffer as a whole stays within the totals too.
    size_t maxRoomBufferEntries = 2048;
    size_t maxRoomBufferBytes = 1024 * 1024;
    uint32_t unlimitedRoomSeats = 16;
    // Leavers stay in their room's list as inactive for inactiveTtl seconds, within which they
    // may come back with their actor number; a room keeps at most maxInactivePerRoom of them
    // (the longest gone go first), so its join message stays small.
    double inactiveTtl = 60.0;
    size_t maxInactivePerRoom = 32;
    // Joins by name: a name is all it takes to enter a hidden room (a short join code included),
    // so guessing names is slowed down. A peer may try namedJoinRate a second on average and
    // namedJoinBurst at once; all the peers of one IP address together namedJoinRatePerAddress
    // and namedJoinBurstPerAddress (a machine's game and its bots, a household behind one
    // router). A create of a chosen name counts too ("already exists" tells as much); a join with
    // a seat ticket does not: the ticket is its credential.
    double namedJoinRate = 1.0;
    double namedJoinBurst = 5.0;
    double namedJoinRatePerAddress = 4.0;
    double namedJoinBurstPerAddress = 20.0;
    double maxStateAge = 2.0;      // seconds; older (or future) stream send times are replaced by now
    double dropLogInterval = 10.0; // seconds per window of ...
    int dropLogsPerInterval = 5;   // ... logged drops (and kicks, refusals) per address; the rest are counted only
    // Room lifecycle lines (created, joined, left, closed, came back, redirected) a second on
    // average / at once, and as many lines of peers connected and disconnected; past that they
    // are counted and summed up once a dropLogInterval.
    double roomLogRate = 20.0;
    double roomLogBurst = 200.0;
    // State streams to a participant with two or more streaming room mates may be held up to
    // stateBatchWindow (one send interval at 20 Hz; receivers extrapolate by the sender's time)
    // and leave together in one datagram. A loaded server's cost is per datagram, not per byte.
    StateBatching stateBatching = StateBatching::WhenBusy;
    double busyThreshold = 0.5;
    double stateBatchWindow = 0.05;
    size_t stateBatchBytes = 1350;  // ENet's 1400-byte datagrams, less its 8-byte command headers
    // With a room directory: seat requests and ticket claims a peer may send it a second on
    // average, and at once (a join-random that finds nothing and the create after it are two).
    double directoryRequestRate = 2.0;
    double directoryRequestBurst = 5.0;
};

enum class DropReason : uint8_t {
    Oversized,
    Malformed,     // did not parse
    Unknown,       // parsed, but no message this server knows
    BeforeHello,
    NotInRoom,
    Unauthorized,  // the sender lacks the authority (host or owner) the message needs
    Invalid,       // a field out of range, a name too long, a view that does not exist
    RateLimited,
    BufferFull,    // accepted, but not kept for later arrivals
    Count
};

const char* DropReasonName(DropReason reason);

struct ServerStats {
    uint64_t messagesIn = 0;   // datagrams received from peers
    uint64_t messagesOut = 0;  // datagrams sent, one per recipient
    uint64_t connections = 0;
    uint64_t refusedRejoins = 0;  // rejoins that did not bring a leaver back, for any reason
    uint64_t refusedConnections = 0;  // turned away on connecting (per address, reserve)
    std::array<uint64_t, size_t(DropReason::Count)> drops{};

    uint64_t Drops(DropReason reason) const { return drops[size_t(reason)]; }
    uint64_t Dropped() const {
        uint64_t total = 0;
        for (auto n : drops) total += n;
        return total;
    }
};

}  // namespace Engine
