#pragma once
// Matchmaking for one server node: a seat request in, a decision out (seat here, create here,
// bring a leaver back, redirect with a ticket, refuse with a cause, or wait for the directory).
// A node alone decides at once from its rooms; with a room directory most requests wait for the
// directory, whose answers come back from NextAnswer as decisions. The matchmaker owns those waits
// and keeps the directory told of the node's rooms; it reads the rooms and never changes a room
// or a peer: the server applies what it decides.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/net/Protocol.h"
#include "platform/net/RateLimiter.h"
#include "platform/net/RoomDirectory.h"
#include "platform/net/RoomTable.h"
#include "platform/net/SecureRandom.h"
#include "platform/net/ServerConfig.h"

namespace Engine {

class Logger;

// A peer's request for a seat, as the server read it off the wire.
struct SeatAsk {
    PeerId peer = 0;
    SeatRequest::Kind kind = SeatRequest::Kind::Random;
    uint32_t capacity = 0;     // Random, Create
    std::string name;          // Create (empty: any name), Named, Rejoin
    bool open = true;          // Create
    bool visible = true;       // Create
    std::map<std::string, std::string> properties;  // Create
    std::string ticket;        // Named: a seat another node kept here
    uint64_t rejoinToken = 0;  // Rejoin
    uint32_t rejoinActor = 0;  // Rejoin: the actor number the leaver had
    bool inRoom = false;       // the peer is in a room already
    std::string address;       // the peer's address (IP and port): joins by name are limited per IP
    double now = 0;            // the server's clock, seconds
};

struct SeatDecision {
    enum class Kind {
        Seat,      // into room `roomId` of this node
        Create,    // a new room here (`room`, `capacity`, `open`, `visible`), the peer its first
        Rejoin,    // the leaver back into `room` with `rejoinToken`, if the room still keeps it
        Redirect,  // to the node at `address`, for `room`, with `ticket`
        Refuse,    // answered with `message`
        Wait,      // the directory answers later (NextAnswer)
    };
    Kind kind = Kind::Wait;
    PeerId peer = 0;
    SeatRequest::Kind request = SeatRequest::Kind::Random;  // what the decision answers
    uint64_t roomId = 0;
    std::string room;
    uint32_t capacity = 0;
    bool open = true;
    bool visible = true;
    // Create: the room's properties, as its creator asked for them on whichever node it asked.
    std::map<std::string, std::string> properties;
    // The directory's hold on the seat taken: the publish that counts the player releases it.
    std::string seated;
    std::string address;
    std::string ticket;
    uint64_t rejoinToken = 0;
    uint32_t rejoinActor = 0;
    // Rejoin: once the room is found to keep the leaver, the directory confirms the seat is still
    // free (ConfirmRejoin) before the leaver comes back.
    bool confirmWithDirectory = false;
    std::string message;
    std::string dropped;      // Refuse of bad input: the drop's detail
    DropReason dropReason = DropReason::Invalid;
    bool logRefusal = false;  // Refuse: worth an info line naming the peer and `room`
    bool draining = false;    // Refuse: the node takes no new rooms (the peer is let go with ServerDraining)
};

class Matchmaker {
public:
    // `config`: the rates of joins by name.
    explicit Matchmaker(Logger& log, const ServerConfig& config = {});

    // Shares the node's rooms and seats with other nodes (null: this node alone). `nodeTag` keeps
    // the names this node gives rooms apart from other nodes' names.
    void SetDirectory(RoomDirectory* directory, std::string nodeTag, const RoomTable& rooms);
    // Each peer may send the directory `rate` requests a second on average, `burst` at once; more
    // are refused with the cause. CLOCK: seconds. A rate of 0 (the default) limits nothing.
    void SetRequestRate(double rate, double burst, std::function<double()> clock);
    // What the names it gives rooms are drawn from (the operating system's random source unless
    // a server on simulated time, whose runs must repeat, gives a seeded one).
    void SetRandomSource(RandomSource source) { m_random = std::move(source); }
    // Directory requests are in flight: the server's loop waits less for input meanwhile.
    bool Pending() const { return m_directory && m_directory->Pending(); }

    SeatDecision Decide(const SeatAsk& ask, const RoomTable& rooms);
    // A rejoin whose room keeps the leaver: the directory says whether its seat is still free.
    SeatDecision ConfirmRejoin(PeerId peer, const std::string& room, uint64_t token, uint32_t actor);
    // The next directory answer that a waiting peer gets, as a decision; false when there is none.
    // Answers for peers gone meanwhile release their held seats here and are not returned.
    bool NextAnswer(const RoomTable& rooms, SeatDecision& out);

    // A request of the peer is with the directory.
    bool Waiting(PeerId peer) const { return m_waiting.count(peer) != 0; }
    // The IP addresses whose joins by name are being counted.
    size_t CountedAddresses() const { return m_namedJoinsByAddress.size(); }
    // The peer got a seat: what its last join-random found no room of is forgotten.
    void Seated(PeerId peer) { m_noMatch.erase(peer); }
    // The peer is gone (or going): its waits are abandoned, whatever it asked is forgotten.
    void Forget(PeerId peer);

    // What the directory says of the room, after every change; Unpublish when it closes.
    // seated: the directory's hold on a seat whose player this publish counts.
    void Publish(const ServerRoom& room, const RoomTable& rooms, const std::string& seated = {});
    void Unpublish(const std::string& name, const RoomTable& rooms);

    // From now on no new room and no random seat here (refused with DRAINING_MESSAGE); the
    // directory, if any, unlists the node. Named joins, tickets and rejoins go on.
    void Drain();
    bool Draining() const { return m_draining; }

private:
    struct Wait {
        PeerId peer;
        SeatRequest request;
        std::optional<uint32_t> noMatch;  // a create's: the capacity its join-random found none of
        uint64_t rejoinToken = 0;         // a rejoin's
        uint32_t rejoinActor = 0;
        bool abandoned = false;           // the peer went away
    };

    // A seat in a room placed on this node whose creator has not opened it yet: the room opens
    // for its creator only, so the seat waits until it has (or its creator's ticket ran out).
    struct Parked {
        PeerId peer;
        SeatRequest::Kind request;
        std::string room;
        std::string ticket;
        uint32_t capacity = 0;
        bool open = true;
        bool visible = true;
        std::map<std::string, std::string> properties;
        double since = 0;
    };

    bool UseDirectory() const { return m_directory && m_directory->Available(); }
    SeatDecision Park(Parked parked);
    // A parked seat whose room opened (or whose wait is over), as a decision; false when none.
    bool NextParked(const RoomTable& rooms, SeatDecision& out);
    SeatDecision DecideRandom(const SeatAsk& ask, const RoomTable& rooms);
    SeatDecision DecideCreate(const SeatAsk& ask, const RoomTable& rooms);
    SeatDecision DecideNamed(const SeatAsk& ask, const RoomTable& rooms);
    SeatDecision DecideRejoin(const SeatAsk& ask);

    SeatDecision RandomHere(PeerId peer, uint32_t capacity, const RoomTable& rooms);
    SeatDecision CreateHere(PeerId peer, const SeatRequest& request, std::optional<uint32_t> noMatch,
                            const RoomTable& rooms);
    SeatDecision NamedHere(PeerId peer, const std::string& name, const RoomTable& rooms);

    SeatDecision Ask(PeerId peer, const SeatRequest& request, std::optional<uint32_t> noMatch = {}, uint64_t token = 0,
                     uint32_t actor = 0);
    // False (and the refusal in OUT) when the peer's directory requests are over their rate.
    bool WithinRate(PeerId peer, SeatRequest::Kind kind, const std::string& name, SeatDecision& out);
    // The seat a redirect of the peer's holds on another node, given up: the peer asks again.
    void ReleaseHold(PeerId peer);
    // Takes one join by name (or create of a chosen name) from the peer's and its IP address's
    // allowance; false when either is spent (`which` then says which).
    bool TakeNamedJoin(const SeatAsk& ask, std::string& which);
    SeatDecision SlowedDown(const SeatAsk& ask, const std::string& which);
    SeatDecision OnSeatAnswer(const Wait& wait, const SeatAnswer& answer, const RoomTable& rooms);
    SeatDecision OnRejoinAnswer(const Wait& wait, const SeatAnswer& answer);
    SeatDecision OnClaimAnswer(const Wait& wait, const ClaimAnswer& answer, const RoomTable& rooms);
    // The next answer of one kind (seats or claims) that a waiting peer gets, as a decision.
    template <class Answer, class Poll, class OnAnswer>
    bool NextOf(Poll poll, std::unordered_map<uint64_t, Wait>& waits, const RoomTable& rooms, OnAnswer onAnswer,
                SeatDecision& out);
    std::string UniqueRoomName(const RoomTable& rooms);

    Logger& m_log;
    ServerConfig m_config;
    RandomSource m_random = SecureRandom64;
    RoomDirectory* m_directory = nullptr;
    std::string m_nodeTag;
    std::unordered_map<uint64_t, Wait> m_seatWaits;   // by directory request
    std::unordered_map<uint64_t, Wait> m_claimWaits;
    std::unordered_set<PeerId> m_waiting;
    // The capacity a peer's last join-random found no room of, until its next create.
    std::unordered_map<PeerId, uint32_t> m_noMatch;
    // The seat on another node held for each peer this node redirected (room, ticket): one per
    // peer, so asking again and again holds no more than one seat.
    std::unordered_map<PeerId, std::pair<std::string, std::string>> m_holds;
    std::unordered_map<PeerId, RateLimiter> m_requestLimits;
    std::vector<Parked> m_parked;
    double m_requestRate = 0;
    double m_requestBurst = 0;
    std::function<double()> m_clock;
    // Joins by name, per peer (while it is connected) and per IP address (until its allowance
    // has refilled: such entries are swept every few seconds, and whenever the table has doubled
    // since the last sweep).
    std::unordered_map<PeerId, RateLimiter> m_namedJoinsByPeer;
    std::unordered_map<std::string, RateLimiter> m_namedJoinsByAddress;
    size_t m_sweepAddressesAt = 64;
    double m_lastAddressSweep = 0;
    bool m_draining = false;
};

}  // namespace Engine
