#pragma once
// The room service's vocabulary as the game sees it: participants, rooms, events, call targets.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/NetValue.h"
#include "platform/net/Protocol.h"

namespace Engine {

class NetworkView;

struct NetPlayer {
    int ActorNumber = 0;
    std::string NickName;
    bool IsLocal = false;
    bool IsMasterClient = false;  // the room's host
    bool IsInactive = false;      // left, kept in the room's list
};

struct NetRoomInfo {
    std::string Name;
    int PlayerCount = 0;   // active participants
    int MaxPlayers = 0;    // capacity; 0 = no limit
    bool IsOpen = true;
    bool IsVisible = true;
    int MasterClientId = 0;
    std::string Scene;     // the scene the host loaded for the room
    std::vector<NetPlayer> Players;  // in order of arrival, inactive ones included
    std::map<std::string, std::string> Properties;  // as the room's creator gave them
};

struct RoomOptions {
    uint8_t MaxPlayers = 0;
    bool IsOpen = true;
    bool IsVisible = true;
    // Told to everyone who joins (at most MAX_ROOM_PROPERTIES, names and texts of at most
    // MAX_NAME_LENGTH bytes; the server refuses a room asked with more).
    std::map<std::string, std::string> CustomProperties = {};
};

enum class ReceiverGroup { Others, All };

struct RaiseEventOptions {
    ReceiverGroup Receivers = ReceiverGroup::Others;
};

struct SendOptions {
    bool Reliability = true;
    static SendOptions SendReliable() { return {true}; }
    static SendOptions SendUnreliable() { return {false}; }
};

struct NetEvent {
    uint8_t Code = 0;
    NetValue CustomData;
    int Sender = 0;  // actor number, as the server stamped it
};

enum class RpcTarget {
    All,          // runs here at once and on every other participant
    Others,
    AllBuffered,  // as All, and kept in the room for later arrivals
};

// Who may send a remote call; receivers drop calls from anyone else.
enum class RpcSender {
    Anyone,
    Host,   // the room's current host
    Owner,  // the owner of the view the call is for
};

// One row of the game's table of remote calls: the method, who may send it (receivers drop it
// from anyone else) and where it goes.
struct RemoteCallRule {
    const char* method;
    RpcSender sender;
    RpcTarget target;
};

inline const char* RpcTargetName(RpcTarget target) {
    switch (target) {
        case RpcTarget::All: return "all";
        case RpcTarget::Others: return "others";
        case RpcTarget::AllBuffered: return "all, buffered";
    }
    return "?";
}

struct NetMessageInfo {
    int Sender = 0;                 // actor number, as the server stamped it
    double SentServerTime = 0;      // synchronised time at sending (streams) or relay (calls), seconds
    double ReceivedServerTime = 0;  // synchronised time at which this participant handles it, seconds
    NetworkView* View = nullptr;
};

// Codes the room service answers failed operations with.
constexpr short NO_RANDOM_MATCH_FOUND = 32760;
constexpr short CREATE_ROOM_FAILED = 32766;
constexpr short JOIN_ROOM_FAILED = 32758;

}  // namespace Engine
