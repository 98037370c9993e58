#pragma once
// The rooms of several room servers ("nodes") in one shared directory: every node publishes the
// rooms it hosts, and seats are handed out by the directory, so a player on one node finds the
// room waiting on another. The server asks and is answered later (Poll): the directory's round
// trips never run on the server's loop.
//
// A node without a directory (the embedded server, a lone knockoff-server) needs none of this.

#include <cstdint>
#include <map>
#include <string>

namespace Engine {

// What a node says about one of its rooms.
struct DirectoryRoom {
    std::string name;
    uint32_t capacity = 0;
    int players = 0;  // active participants
    bool open = true;
    bool visible = true;
    // The ticket of a seat whose player this count now includes: the directory stops holding it.
    std::string seated;
};

// A request for a seat.
struct SeatRequest {
    enum class Kind {
        Random,  // the oldest open, visible room of exactly `capacity` with a free seat
        Named,   // the room called `name`
        Create,  // a new room `name` on the least loaded node; first a Random when matchFirst
        // A leaver's seat back in `name`, a room of this node: free only when no seat the
        // directory handed out meanwhile takes it. Closed rooms take their leavers back.
        Rejoin,
    };
    Kind kind = Kind::Random;
    uint32_t capacity = 0;
    std::string name;
    bool open = true;
    bool visible = true;
    bool matchFirst = false;
    // Create: the room's properties, kept with it wherever it is placed.
    std::map<std::string, std::string> properties;
};

struct SeatAnswer {
    enum class Kind {
        Local,        // a seat in a room of this node, held for the asking peer
        Placed,       // a new room placed on this node, its first seat held: create it here
        Ticket,       // a seat kept on another node: redirect there
        None,         // no such room, or none free (message says which)
        Unavailable,  // the directory cannot be reached: do it locally
        Busy,         // the node has too many requests waiting for the directory: refused (message)
        Unlisted,     // Rejoin: the directory hands out no seats of that room: seat it locally
    };
    uint64_t request = 0;
    Kind kind = Kind::None;
    std::string room;
    std::string address;  // Ticket: the node's public address
    std::string ticket;    // Local, Placed: the seat's hold, released by the publish that counts it
    bool created = false;  // Ticket: the room is new (placed there by this request)
    // Local: the room was placed on this node and its creator has not opened it yet (the node keeps
    // the seat until then); these are its settings.
    bool waiting = false;
    uint32_t capacity = 0;
    bool open = true;
    bool visible = true;
    std::map<std::string, std::string> properties;
    std::string message;
};

// The answer to a ticket shown at this node.
struct ClaimAnswer {
    uint64_t request = 0;
    bool ok = false;
    std::string room;
    std::string ticket;  // its seat stays held until a publish counts the player
    uint32_t capacity = 0;
    bool open = true;
    bool visible = true;
    // The room is not open on this node yet: whether this ticket opens it (its creator's). Another
    // ticket's player waits for the creator to open it.
    bool opens = true;
    // The properties its creator gave it, on whichever node it asked.
    std::map<std::string, std::string> properties;
    std::string message;
};

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    // Seconds a seat handed out stays held for its player (a redirected player's time to arrive).
    virtual double TicketTtl() const { return 5.0; }
    // False while the directory cannot be reached: the node then matchmakes locally.
    virtual bool Available() const = 0;
    // Requests in flight: the server's loop waits less for input while there are any.
    virtual bool Pending() const = 0;

    virtual void PublishRoom(const DirectoryRoom& room) = 0;
    virtual void RemoveRoom(const std::string& name) = 0;
    // The node's active participants over all its rooms: where new rooms go.
    virtual void SetLoad(int participants) = 0;

    // Each returns the request's number; its answer comes from PollSeat / PollClaim.
    virtual uint64_t RequestSeat(const SeatRequest& request) = 0;
    virtual uint64_t Claim(const std::string& room, const std::string& ticket) = 0;
    // A seat held on another node for a player of this one (a redirect's ticket) that the player
    // gave up by asking for another: free again, the ticket no good anywhere.
    virtual void ReleaseSeat(const std::string& room, const std::string& ticket) = 0;
    virtual bool PollSeat(SeatAnswer& out) = 0;
    virtual bool PollClaim(ClaimAnswer& out) = 0;
    // The node is draining: it leaves the directory (its rooms and its place for new ones) and
    // publishes nothing more; requests it still makes are answered as before.
    virtual void Withdraw() {}
};

}  // namespace Engine
