#pragma once
// The room protocol: constants, limits and disconnect causes shared by server and clients.
//
//   client                                   server
//     | --- transport connect -------------->  |
//     | --- Hello(version, name) ----------->  |  wrong version: disconnect(VersionMismatch)
//     |                                        |  name too long or unprintable: disconnect(InvalidHello)
//     | <-- Welcome(server time, limits) ----  |  "connected to the matchmaking server"
//     | <-> Ping / Pong (clock offset) ------  |  every few seconds
//     |                                        |
//     | --- JoinRandomRoom(capacity) ------->  |  open, visible, not full, capacity equal
//     | <-- JoinRandomFailed("no match") ----  |    ... or JoinedRoom
//     | --- CreateRoom(capacity) ----------->  |  after that no-match: a room of that capacity
//     |                                        |    opened since is joined instead (racing seekers)
//     | --- JoinRoom(name) ----------------->  |  that room only, if open with a free seat
//     | <-- JoinRoomFailed(why) -------------  |    ... or JoinedRoom
//     |                                        |
//     |                                        |  with a room directory, any of the three may
//     | <-- Redirect(address, room, ticket) -  |    get this when the seat is on another node: the
//     |                                        |    client leaves, connects and says Hello there,
//     | --- JoinRoom(room, ticket) --------->  |    then shows the ticket (single use, checked by
//     |                                        |    the directory); a refusal answers the first ask
//     |                                        |
//     | <-- JoinedRoom(actor, room, scene) --  |  then the room buffer, in order:
//     | <-- ObjectCreated / RpcRelay ... ----  |  created objects and buffered calls
//     |                                        |
//     | <-> RaiseEvent / RemoteCall ---------  |  reliable channel, sender stamped
//     | <-> StateUpdate / StateRelay --------  |  unreliable sequenced channel
//     | --- LoadScene(name) [host] --------->  |  everybody else gets SceneLoad
//     |                                        |
//     | --- LeaveRoom ---------------------->  |  kept as inactive; others get PlayerLeft
//     | <-- LeftRoom ------------------------  |  back at the matchmaking server
//     | --- RejoinRoom(name, token) -------->  |  within the leavers' time to live: the same
//     | <-- JoinedRoom / JoinRoomFailed -----  |    actor number again (expired: PlayerLeft to all)
//     | --- transport disconnect ----------->  |

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

using PeerId = uint32_t;

enum class Channel : uint8_t {
    Reliable = 0,    // ordered, resent until acknowledged
    Unreliable = 1,  // sequenced: late datagrams are dropped
};
constexpr uint8_t CHANNEL_COUNT = 2;

constexpr uint32_t PROTOCOL_VERSION = 2;
constexpr uint16_t DEFAULT_PORT = 7350;

// The largest message either side may send, by channel: the server's setting, which its clients
// learn in the Welcome. A client refuses to send a larger one; the server drops it and ends the
// sender's connection with MessageTooLarge. These are the defaults.
constexpr size_t MAX_RELIABLE_MESSAGE_BYTES = 16 * 1024;
constexpr size_t MAX_UNRELIABLE_MESSAGE_BYTES = 4 * 1024;
// What a setting may be: a state update must fit, and a client takes messages from its server up
// to MAX_SERVER_MESSAGE_BYTES (relays add their stamps to a message that was within the limit).
constexpr size_t MIN_MESSAGE_LIMIT_BYTES = 1024;
constexpr size_t MAX_MESSAGE_LIMIT_BYTES = 64 * 1024;
constexpr size_t MAX_SERVER_MESSAGE_BYTES = 2 * MAX_MESSAGE_LIMIT_BYTES;

struct MessageLimits {
    size_t reliableBytes = MAX_RELIABLE_MESSAGE_BYTES;
    size_t unreliableBytes = MAX_UNRELIABLE_MESSAGE_BYTES;

    size_t For(Channel channel) const { return channel == Channel::Reliable ? reliableBytes : unreliableBytes; }
    // Both within [MIN_MESSAGE_LIMIT_BYTES, MAX_MESSAGE_LIMIT_BYTES].
    MessageLimits Clamped() const;
};

constexpr size_t MAX_NAME_LENGTH = 64;       // room names, client names, method names
constexpr size_t MAX_ASSET_NAME_LENGTH = 128;  // templates and scenes
constexpr size_t MAX_CALL_ARGUMENTS = 16;
constexpr size_t MAX_VIEWS_PER_OBJECT = 64;
constexpr uint32_t MAX_EVENT_CODE = 255;
constexpr uint32_t MAX_CAPACITY = 255;
constexpr size_t MAX_ROOM_PROPERTIES = 8;

// View ids: each actor allocates ids of its objects from its own block
// [actor * VIEW_ID_BLOCK + 1, actor * VIEW_ID_BLOCK + VIEW_ID_BLOCK - 1], so creation needs no
// round trip and no two participants can collide. Block 0 holds the fixed ids of scene objects,
// which belong to the room's host.
constexpr uint32_t VIEW_ID_BLOCK = 1000;
constexpr uint32_t MAX_ACTOR_NUMBER = UINT32_MAX / VIEW_ID_BLOCK - 1;

inline uint32_t ViewIdOwnerBlock(uint32_t viewId) { return viewId / VIEW_ID_BLOCK; }
inline bool IsSceneViewId(uint32_t viewId) { return viewId > 0 && viewId < VIEW_ID_BLOCK; }

// Why a connection ended; travels as the transport's disconnect data.
enum class DisconnectCause : uint32_t {
    None = 0,               // the transport lost the peer without a word (timeout)
    ClientDisconnect = 1,   // this side asked to disconnect
    ServerShutdown = 2,
    VersionMismatch = 3,
    Flooding = 4,           // over the message-rate limit for too long
    ServerFull = 5,
    ConnectFailed = 6,      // the server could not be reached
    Timeout = 7,
    HandshakeTimeout = 8,   // connected but never sent Hello
    MessageTooLarge = 9,    // sent a message over the server's size limit
    InvalidHello = 10,      // the Hello's client name was too long or unprintable
    TooManyConnections = 11,  // the address holds as many connections as the server takes from one
    LobbyIdle = 12,         // in no room and silent for too long
    ServerDraining = 20,    // the node is being taken out of service: it takes no new rooms
};

// A printable name for log lines and event files ("Timeout", "VersionMismatch", ...).
const char* DisconnectCauseName(DisconnectCause cause);

// Room, client and method names: printable, at most maxLength bytes, empty only when allowed.
bool ValidName(std::string_view text, size_t maxLength, bool allowEmpty);
// Whole, shortest-form UTF-8 sequences of Unicode scalar values only (what protobuf's strings take).
bool IsUtf8(std::string_view text);

// The message the server answers a join-random with when nothing matches.
constexpr const char* NO_MATCH_MESSAGE = "no match";
// The message a draining node refuses a new room with (its disconnect cause: ServerDraining).
constexpr const char* DRAINING_MESSAGE = "the server is going away";

}  // namespace Engine
