#include "platform/net/Matchmaker.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/net/SecureRandom.h"
#include "platform/runtime/Log.h"

namespace Engine {

namespace {

constexpr size_t MAX_TICKET_LENGTH = 64;
// Random bits in a name the server gives a room: a hidden room's name is all it takes to join it.
constexpr int ROOM_NAME_BITS = 128;
constexpr double ADDRESS_SWEEP_INTERVAL = 10.0;  // seconds

// The IP address of "ip:port" (the whole text when it has no port).
std::string HostOf(const std::string& address) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon + 1 == address.size()) return address;
    if (address.find_first_not_of("0123456789", colon + 1) != std::string::npos) return address;
    return address.substr(0, colon);
}

SeatDecision Refusal(PeerId peer, SeatRequest::Kind request, std::string message) {
    SeatDecision d;
    d.kind = SeatDecision::Kind::Refuse;
    d.peer = peer;
    d.request = request;
    d.message = std::move(message);
    return d;
}

// Bad input: counted as dropped, and answered too, so the client does not wait for a room that
// never comes.
SeatDecision Invalid(PeerId peer, SeatRequest::Kind request, std::string message, std::string detail = {}) {
    SeatDecision d = Refusal(peer, request, std::move(message));
    d.dropped = detail.empty() ? d.message : std::move(detail);
    return d;
}

SeatDecision Seat(PeerId peer, SeatRequest::Kind request, uint64_t roomId, std::string seated = {}) {
    SeatDecision d;
    d.kind = SeatDecision::Kind::Seat;
    d.peer = peer;
    d.request = request;
    d.roomId = roomId;
    d.seated = std::move(seated);
    return d;
}

SeatDecision Create(PeerId peer, SeatRequest::Kind request, std::string room, uint32_t capacity, bool open, bool visible,
                    std::string seated = {}, std::map<std::string, std::string> properties = {}) {
    SeatDecision d;
    d.properties = std::move(properties);
    d.kind = SeatDecision::Kind::Create;
    d.peer = peer;
    d.request = request;
    d.room = std::move(room);
    d.capacity = capacity;
    d.open = open;
    d.visible = visible;
    d.seated = std::move(seated);
    return d;
}

SeatDecision Rejoin(PeerId peer, std::string room, uint64_t token, uint32_t actor, std::string seated = {}) {
    SeatDecision d;
    d.kind = SeatDecision::Kind::Rejoin;
    d.peer = peer;
    d.request = SeatRequest::Kind::Rejoin;
    d.room = std::move(room);
    d.rejoinToken = token;
    d.rejoinActor = actor;
    d.seated = std::move(seated);
    return d;
}

SeatDecision RejoinRefusal(PeerId peer, std::string room, std::string message) {
    SeatDecision d = Refusal(peer, SeatRequest::Kind::Rejoin, std::move(message));
    d.room = std::move(room);
    d.logRefusal = true;
    return d;
}

SeatDecision WaitFor(PeerId peer, SeatRequest::Kind request) {
    SeatDecision d;
    d.peer = peer;
    d.request = request;
    return d;
}

// Whether the answer holds a seat for the peer that asked.
bool Holds(const SeatAnswer&) { return true; }
bool Holds(const ClaimAnswer& answer) { return answer.ok; }
// Whether the answer holds a seat on another node (a redirect's).
bool HoldsElsewhere(const SeatAnswer& answer) { return answer.kind == SeatAnswer::Kind::Ticket; }
bool HoldsElsewhere(const ClaimAnswer&) { return false; }

// The limiter `limits` keeps for `key`, made (full) on its first use.
template <class Key>
RateLimiter& LimiterOf(std::unordered_map<Key, RateLimiter>& limits, const Key& key, double rate, double burst,
                       double now) {
    return limits.try_emplace(key, rate, burst, now).first->second;
}

}  // namespace

Matchmaker::Matchmaker(Logger& log, const ServerConfig& config) : m_log(log), m_config(config) {}

void Matchmaker::SetDirectory(RoomDirectory* directory, std::string nodeTag, const RoomTable& rooms) {
    m_directory = directory;
    m_nodeTag = std::move(nodeTag);
    if (!m_directory) return;
    for (auto& [id, room] : rooms.All()) Publish(*room, rooms);
}

void Matchmaker::SetRequestRate(double rate, double burst, std::function<double()> clock) {
    m_requestRate = rate;
    m_requestBurst = std::max(1.0, burst);
    m_clock = std::move(clock);
    m_requestLimits.clear();
}

// A peer that goes keeps the seat its redirect holds (a redirected player leaves this node to take
// it); a seat kept here for it is given back.
void Matchmaker::Forget(PeerId peer) {
    m_waiting.erase(peer);
    m_noMatch.erase(peer);
    m_holds.erase(peer);
    m_requestLimits.erase(peer);
    for (auto it = m_parked.begin(); it != m_parked.end();) {
        if (it->peer != peer) {
            ++it;
            continue;
        }
        if (m_directory) m_directory->ReleaseSeat(it->room, it->ticket);
        it = m_parked.erase(it);
    }
    m_namedJoinsByPeer.erase(peer);
    for (auto* waits : {&m_seatWaits, &m_claimWaits})
        for (auto& [request, wait] : *waits)
            if (wait.peer == peer) wait.abandoned = true;
}

// ---- requests ----

SeatDecision Matchmaker::Decide(const SeatAsk& ask, const RoomTable& rooms) {
    // Its own ticket shown here is refused as the wrong node's and stays good where it belongs.
    auto held = m_holds.find(ask.peer);
    if (held != m_holds.end() && (ask.ticket.empty() || ask.ticket != held->second.second)) ReleaseHold(ask.peer);
    if (m_draining && (ask.kind == SeatRequest::Kind::Random || ask.kind == SeatRequest::Kind::Create)) {
        SeatDecision refusal = Refusal(ask.peer, ask.kind, DRAINING_MESSAGE);
        refusal.draining = true;
        return refusal;
    }
    switch (ask.kind) {
        case SeatRequest::Kind::Random: return DecideRandom(ask, rooms);
        case SeatRequest::Kind::Create: return DecideCreate(ask, rooms);
        case SeatRequest::Kind::Named: return DecideNamed(ask, rooms);
        case SeatRequest::Kind::Rejoin: return DecideRejoin(ask);
    }
    return Refusal(ask.peer, ask.kind, "unknown request");
}

SeatDecision Matchmaker::DecideRandom(const SeatAsk& ask, const RoomTable& rooms) {
    const auto kind = SeatRequest::Kind::Random;
    if (ask.inRoom) return Invalid(ask.peer, kind, "already in a room");
    if (Waiting(ask.peer)) return Invalid(ask.peer, kind, "another room request is in progress");
    if (ask.capacity > MAX_CAPACITY)
        return Invalid(ask.peer, kind, fmt::format("capacity {} over {}", ask.capacity, MAX_CAPACITY));
    if (!UseDirectory()) return RandomHere(ask.peer, ask.capacity, rooms);
    SeatRequest seat;
    seat.kind = kind;
    seat.capacity = ask.capacity;
    return Ask(ask.peer, seat);
}

SeatDecision Matchmaker::DecideCreate(const SeatAsk& ask, const RoomTable& rooms) {
    const auto kind = SeatRequest::Kind::Create;
    if (ask.inRoom) return Invalid(ask.peer, kind, "already in a room");
    if (Waiting(ask.peer)) return Invalid(ask.peer, kind, "another room request is in progress");
    std::optional<uint32_t> noMatch;
    if (auto found = m_noMatch.find(ask.peer); found != m_noMatch.end()) {
        noMatch = found->second;
        m_noMatch.erase(found);
    }
    if (ask.capacity > MAX_CAPACITY)
        return Invalid(ask.peer, kind, fmt::format("capacity {} over {}", ask.capacity, MAX_CAPACITY));
    if (!ValidName(ask.name, MAX_NAME_LENGTH, true))
        return Invalid(ask.peer, kind, fmt::format("room name longer than {} or unprintable", MAX_NAME_LENGTH));
    // "Already exists" would say as much as a join by that name: it takes from the same allowance.
    if (std::string which; !ask.name.empty() && !TakeNamedJoin(ask, which)) return SlowedDown(ask, which);
    SeatRequest seat;
    seat.kind = kind;
    seat.capacity = ask.capacity;
    seat.name = ask.name;
    seat.open = ask.open;
    seat.visible = ask.visible;
    seat.properties = ask.properties;
    // Two seekers of one capacity who both found nothing would each create a room and wait
    // alone. A create that follows its own failed join-random is a request for any open room
    // of that capacity, so it takes the one a racing seeker made since.
    seat.matchFirst = ask.name.empty() && seat.open && seat.visible && noMatch == ask.capacity;
    if (!UseDirectory()) return CreateHere(ask.peer, seat, noMatch, rooms);
    if (seat.name.empty()) seat.name = UniqueRoomName(rooms);
    return Ask(ask.peer, seat, noMatch);
}

// A room that is gone, closed or full is an answer, not bad input: only a malformed request
// counts as dropped. Hidden rooms are joined: visibility is for random matchmaking, and a hidden
// room's name (random when the server gave it) is known only to those it was shared with. Names
// may be guessed, so joins by name are rate-limited; one with a seat ticket is not a guess.
SeatDecision Matchmaker::DecideNamed(const SeatAsk& ask, const RoomTable& rooms) {
    const auto kind = SeatRequest::Kind::Named;
    if (ask.inRoom) return Invalid(ask.peer, kind, "already in a room");
    if (Waiting(ask.peer)) return Invalid(ask.peer, kind, "another room request is in progress");
    if (!ValidName(ask.name, MAX_NAME_LENGTH, false))
        return Invalid(ask.peer, kind, "room name empty, too long or unprintable");
    if (ask.ticket.size() > MAX_TICKET_LENGTH || ask.ticket.find_first_not_of("0123456789abcdef") != std::string::npos)
        return Invalid(ask.peer, kind, "malformed seat ticket");
    if (std::string which; ask.ticket.empty() && !TakeNamedJoin(ask, which)) return SlowedDown(ask, which);
    SeatRequest seat;
    seat.kind = kind;
    seat.name = ask.name;
    if (!ask.ticket.empty()) {
        // A seat another node kept here: the directory says whether it is real, once.
        if (!UseDirectory())
            return Refusal(ask.peer, kind, "the room directory cannot be reached to check the seat ticket");
        if (SeatDecision refused; !WithinRate(ask.peer, kind, ask.name, refused)) return refused;
        m_waiting.insert(ask.peer);
        m_claimWaits[m_directory->Claim(ask.name, ask.ticket)] = Wait{ask.peer, seat, std::nullopt};
        return WaitFor(ask.peer, kind);
    }
    // A draining node's rooms are out of the directory: its own seat here (a host's bots).
    if (!UseDirectory() || (m_draining && rooms.Named(ask.name))) return NamedHere(ask.peer, ask.name, rooms);
    return Ask(ask.peer, seat);
}

SeatDecision Matchmaker::DecideRejoin(const SeatAsk& ask) {
    if (ask.inRoom) {
        SeatDecision d = RejoinRefusal(ask.peer, ask.name, "already in a room");
        d.dropped = "rejoin while in a room";
        return d;
    }
    if (Waiting(ask.peer)) {
        SeatDecision d = RejoinRefusal(ask.peer, ask.name, "another room request is in progress");
        d.dropped = "rejoin while another room request is in progress";
        return d;
    }
    if (!ValidName(ask.name, MAX_NAME_LENGTH, false)) {
        SeatDecision d = RejoinRefusal(ask.peer, ask.name, "no such room");
        d.dropped = "rejoin of a room name empty, too long or unprintable";
        return d;
    }
    SeatDecision d = Rejoin(ask.peer, ask.name, ask.rejoinToken, ask.rejoinActor);
    // The seat its leaving freed was published: the directory may have given it to a player on
    // the way here from another node since, so the directory says whether it is still free.
    d.confirmWithDirectory = UseDirectory();
    return d;
}

SeatDecision Matchmaker::ConfirmRejoin(PeerId peer, const std::string& room, uint64_t token, uint32_t actor) {
    SeatRequest seat;
    seat.kind = SeatRequest::Kind::Rejoin;
    seat.name = room;
    return Ask(peer, seat, std::nullopt, token, actor);
}

SeatDecision Matchmaker::SlowedDown(const SeatAsk& ask, const std::string& which) {
    SeatDecision d = Invalid(ask.peer, ask.kind, "too many requests by room name: try again in a moment",
                             fmt::format("requests by room name over the rate {}", which));
    d.dropReason = DropReason::RateLimited;
    return d;
}

bool Matchmaker::TakeNamedJoin(const SeatAsk& ask, std::string& which) {
    RateLimiter& byPeer =
        LimiterOf(m_namedJoinsByPeer, ask.peer, m_config.namedJoinRate, m_config.namedJoinBurst, ask.now);
    if (!byPeer.Take(ask.now)) {
        which = "of one peer";
        return false;
    }
    if (m_namedJoinsByAddress.size() >= m_sweepAddressesAt || ask.now - m_lastAddressSweep >= ADDRESS_SWEEP_INTERVAL) {
        std::erase_if(m_namedJoinsByAddress, [&](const auto& entry) { return entry.second.Full(ask.now); });
        m_sweepAddressesAt = std::max<size_t>(64, 2 * m_namedJoinsByAddress.size());
        m_lastAddressSweep = ask.now;
    }
    std::string host = HostOf(ask.address);
    RateLimiter& byAddress = LimiterOf(m_namedJoinsByAddress, host, m_config.namedJoinRatePerAddress,
                                       m_config.namedJoinBurstPerAddress, ask.now);
    if (!byAddress.Take(ask.now)) {
        which = fmt::format("of address {}", host);
        return false;
    }
    return true;
}

// ---- a node alone, or one whose directory cannot be reached ----

SeatDecision Matchmaker::RandomHere(PeerId peer, uint32_t capacity, const RoomTable& rooms) {
    if (uint64_t roomId = rooms.FindOpen(capacity)) return Seat(peer, SeatRequest::Kind::Random, roomId);
    m_noMatch[peer] = capacity;
    return Refusal(peer, SeatRequest::Kind::Random, NO_MATCH_MESSAGE);
}

SeatDecision Matchmaker::CreateHere(PeerId peer, const SeatRequest& request, std::optional<uint32_t> noMatch,
                                    const RoomTable& rooms) {
    const auto kind = SeatRequest::Kind::Create;
    bool wantsAnyRoom = request.matchFirst || (request.name.empty() && request.open && request.visible &&
                                               noMatch == request.capacity);
    if (uint64_t roomId = wantsAnyRoom ? rooms.FindOpen(request.capacity) : 0) {
        m_log.Info(fmt::format("peer {} asked for a new room of capacity {} after finding none; room '{}' opened "
                               "since: joined it",
                               peer, request.capacity, rooms.Find(roomId)->Name()));
        return Seat(peer, kind, roomId);
    }
    std::string name = request.name.empty() ? UniqueRoomName(rooms) : request.name;
    if (rooms.IdNamed(name)) return Refusal(peer, kind, fmt::format("a room named '{}' already exists", name));
    return Create(peer, kind, name, request.capacity, request.open, request.visible, {}, request.properties);
}

SeatDecision Matchmaker::NamedHere(PeerId peer, const std::string& name, const RoomTable& rooms) {
    const auto kind = SeatRequest::Kind::Named;
    uint64_t roomId = rooms.IdNamed(name);
    if (!roomId) return Refusal(peer, kind, fmt::format("there is no room '{}'", name));
    const ServerRoom& room = *rooms.Find(roomId);
    if (!room.IsOpen()) return Refusal(peer, kind, fmt::format("room '{}' is closed", name));
    if (!room.CanJoin()) return Refusal(peer, kind, fmt::format("room '{}' is full", name));
    return Seat(peer, kind, roomId);
}

// Random, not counted: a name that follows from the last one would let anyone walk the hidden
// rooms by name.
std::string Matchmaker::UniqueRoomName(const RoomTable& rooms) {
    for (;;) {
        std::string bits = RandomHex(m_random, ROOM_NAME_BITS);
        std::string name = m_nodeTag.empty() ? fmt::format("room-{}", bits) : fmt::format("room-{}-{}", m_nodeTag, bits);
        if (!rooms.IdNamed(name)) return name;
    }
}

// ---- the room directory ----

bool Matchmaker::WithinRate(PeerId peer, SeatRequest::Kind kind, const std::string& name, SeatDecision& out) {
    if (m_requestRate <= 0 || !m_clock) return true;
    double now = m_clock();
    if (LimiterOf(m_requestLimits, peer, m_requestRate, m_requestBurst, now).Take(now)) return true;
    std::string message = fmt::format("too many room requests (at most {:g} a second); try again shortly", m_requestRate);
    out = kind == SeatRequest::Kind::Rejoin ? RejoinRefusal(peer, name, message) : Refusal(peer, kind, message);
    out.dropped = "room requests over the directory's rate";
    out.dropReason = DropReason::RateLimited;
    return false;
}

void Matchmaker::ReleaseHold(PeerId peer) {
    auto found = m_holds.find(peer);
    if (found == m_holds.end()) return;
    if (m_directory) m_directory->ReleaseSeat(found->second.first, found->second.second);
    m_holds.erase(found);
}

SeatDecision Matchmaker::Ask(PeerId peer, const SeatRequest& request, std::optional<uint32_t> noMatch, uint64_t token,
                             uint32_t actor) {
    if (SeatDecision refused; !WithinRate(peer, request.kind, request.name, refused)) return refused;
    m_waiting.insert(peer);
    Wait wait{peer, request, noMatch};
    wait.rejoinToken = token;
    wait.rejoinActor = actor;
    m_seatWaits[m_directory->RequestSeat(request)] = wait;
    return WaitFor(peer, request.kind);
}

// An answer for a peer gone meanwhile only frees what the directory held for it: its seat is held
// until a publish says it is free again (or the hold expires). A room placed here but not opened
// is left alone: other nodes' players may hold tickets to it.
template <class Answer, class Poll, class OnAnswer>
bool Matchmaker::NextOf(Poll poll, std::unordered_map<uint64_t, Wait>& waits, const RoomTable& rooms,
                        OnAnswer onAnswer, SeatDecision& out) {
    Answer answer;
    while (poll(answer)) {
        auto found = waits.find(answer.request);
        if (found == waits.end()) continue;
        Wait wait = std::move(found->second);
        waits.erase(found);
        if (!wait.abandoned) {
            m_waiting.erase(wait.peer);
            out = onAnswer(wait, answer);
            return true;
        }
        const ServerRoom* room = rooms.Named(answer.room);
        if (room && Holds(answer)) Publish(*room, rooms, answer.ticket);
        else if (HoldsElsewhere(answer)) m_directory->ReleaseSeat(answer.room, answer.ticket);
    }
    return false;
}

SeatDecision Matchmaker::Park(Parked parked) {
    parked.since = m_clock ? m_clock() : 0;
    m_waiting.insert(parked.peer);
    SeatDecision d = WaitFor(parked.peer, parked.request);
    m_parked.push_back(std::move(parked));
    return d;
}

bool Matchmaker::NextParked(const RoomTable& rooms, SeatDecision& out) {
    for (auto it = m_parked.begin(); it != m_parked.end(); ++it) {
        uint64_t roomId = rooms.IdNamed(it->room);
        bool over = m_clock && m_clock() - it->since >= m_directory->TicketTtl();
        if (!roomId && !over) continue;
        Parked parked = std::move(*it);
        m_parked.erase(it);
        m_waiting.erase(parked.peer);
        const auto kind = parked.request;
        // Its creator did not come within a ticket's life and cannot any more: this player opens it.
        if (!roomId)
            out = Create(parked.peer, kind, parked.room, parked.capacity, parked.open, parked.visible, parked.ticket,
                         parked.properties);
        else if (const ServerRoom& room = *rooms.Find(roomId); !room.IsOpen() || !room.CanJoin()) {
            Publish(room, rooms, parked.ticket);
            if (kind == SeatRequest::Kind::Random) m_noMatch[parked.peer] = parked.capacity;
            out = Refusal(parked.peer, kind,
                          kind == SeatRequest::Kind::Random ? std::string(NO_MATCH_MESSAGE)
                                                            : fmt::format("room '{}' is full or closed", parked.room));
        } else
            out = Seat(parked.peer, kind, roomId, parked.ticket);
        return true;
    }
    return false;
}

bool Matchmaker::NextAnswer(const RoomTable& rooms, SeatDecision& out) {
    if (!m_directory) return false;
    if (NextParked(rooms, out)) return true;
    auto pollSeat = [&](SeatAnswer& answer) { return m_directory->PollSeat(answer); };
    auto pollClaim = [&](ClaimAnswer& answer) { return m_directory->PollClaim(answer); };
    auto onSeat = [&](const Wait& wait, const SeatAnswer& answer) { return OnSeatAnswer(wait, answer, rooms); };
    auto onClaim = [&](const Wait& wait, const ClaimAnswer& answer) { return OnClaimAnswer(wait, answer, rooms); };
    return NextOf<SeatAnswer>(pollSeat, m_seatWaits, rooms, onSeat, out) ||
           NextOf<ClaimAnswer>(pollClaim, m_claimWaits, rooms, onClaim, out);
}

SeatDecision Matchmaker::OnSeatAnswer(const Wait& wait, const SeatAnswer& answer, const RoomTable& rooms) {
    PeerId peer = wait.peer;
    const SeatRequest& request = wait.request;
    if (request.kind == SeatRequest::Kind::Rejoin) return OnRejoinAnswer(wait, answer);
    switch (answer.kind) {
        case SeatAnswer::Kind::Unavailable:
        case SeatAnswer::Kind::Unlisted:
            if (request.kind == SeatRequest::Kind::Random) return RandomHere(peer, request.capacity, rooms);
            if (request.kind == SeatRequest::Kind::Named) return NamedHere(peer, request.name, rooms);
            return CreateHere(peer, request, wait.noMatch, rooms);
        case SeatAnswer::Kind::Busy: return Refusal(peer, request.kind, answer.message);
        case SeatAnswer::Kind::None:
            if (request.kind == SeatRequest::Kind::Random) {
                m_noMatch[peer] = request.capacity;
                return Refusal(peer, request.kind, NO_MATCH_MESSAGE);
            }
            return Refusal(peer, request.kind, answer.message);
        case SeatAnswer::Kind::Ticket: {
            SeatDecision d;
            d.kind = SeatDecision::Kind::Redirect;
            d.peer = peer;
            d.request = request.kind;
            d.room = answer.room;
            d.address = answer.address;
            d.ticket = answer.ticket;
            m_holds[peer] = {answer.room, answer.ticket};
            return d;
        }
        case SeatAnswer::Kind::Placed:
            if (rooms.IdNamed(answer.room)) {
                Unpublish(answer.room, rooms);
                return Refusal(peer, request.kind, fmt::format("a room named '{}' already exists", answer.room));
            }
            return Create(peer, request.kind, answer.room, request.capacity, request.open, request.visible, answer.ticket,
                          request.properties);
        case SeatAnswer::Kind::Local: break;
    }
    uint64_t roomId = rooms.IdNamed(answer.room);
    if (!roomId && answer.waiting)
        return Park(Parked{peer, request.kind, answer.room, answer.ticket, answer.capacity, answer.open, answer.visible,
                           answer.properties});
    const ServerRoom* room = rooms.Find(roomId);
    if (!room || !room->IsOpen() || !room->CanJoin()) {
        // The directory was behind this node: what it says now corrects it.
        if (room) Publish(*room, rooms, answer.ticket);
        else Unpublish(answer.room, rooms);
        if (request.kind == SeatRequest::Kind::Random) {
            m_noMatch[peer] = request.capacity;
            return Refusal(peer, request.kind, NO_MATCH_MESSAGE);
        }
        return Refusal(peer, request.kind, fmt::format("room '{}' is {}", answer.room, room ? "full or closed" : "gone"));
    }
    if (request.kind == SeatRequest::Kind::Create)
        m_log.Info(fmt::format("peer {} asked for a new room of capacity {} after finding none; room '{}' "
                               "opened since: joined it",
                               peer, request.capacity, answer.room));
    return Seat(peer, request.kind, roomId, answer.ticket);
}

SeatDecision Matchmaker::OnRejoinAnswer(const Wait& wait, const SeatAnswer& answer) {
    const std::string& name = wait.request.name;
    switch (answer.kind) {
        case SeatAnswer::Kind::Local: return Rejoin(wait.peer, name, wait.rejoinToken, wait.rejoinActor, answer.ticket);
        case SeatAnswer::Kind::Unavailable:
        case SeatAnswer::Kind::Unlisted: return Rejoin(wait.peer, name, wait.rejoinToken, wait.rejoinActor);
        case SeatAnswer::Kind::None:
        case SeatAnswer::Kind::Busy: return RejoinRefusal(wait.peer, name, answer.message);
        case SeatAnswer::Kind::Ticket:
        case SeatAnswer::Kind::Placed: break;
    }
    // Never asked for: a rejoin's seat is in a room of this node.
    m_log.Warning(
        fmt::format("room directory answered peer {}'s rejoin of room '{}' with a seat elsewhere", wait.peer, name));
    return RejoinRefusal(wait.peer, name, "no such room");
}

SeatDecision Matchmaker::OnClaimAnswer(const Wait& wait, const ClaimAnswer& answer, const RoomTable& rooms) {
    const auto kind = SeatRequest::Kind::Named;
    if (!answer.ok) {
        SeatDecision d = Refusal(wait.peer, kind, answer.message);
        d.room = answer.room;
        d.logRefusal = true;
        return d;
    }
    uint64_t roomId = rooms.IdNamed(answer.room);
    // A room the directory placed here opens for its creator; others with tickets wait for it.
    if (!roomId && answer.opens)
        return Create(wait.peer, kind, answer.room, answer.capacity, answer.open, answer.visible, answer.ticket,
                      answer.properties);
    if (!roomId)
        return Park(Parked{wait.peer, kind, answer.room, answer.ticket, answer.capacity, answer.open, answer.visible,
                           answer.properties});
    const ServerRoom& room = *rooms.Find(roomId);
    if (!room.IsOpen() || !room.CanJoin()) {
        Publish(room, rooms, answer.ticket);
        return Refusal(wait.peer, kind, fmt::format("room '{}' is full or closed", answer.room));
    }
    return Seat(wait.peer, kind, roomId, answer.ticket);
}

void Matchmaker::Publish(const ServerRoom& room, const RoomTable& rooms, const std::string& seated) {
    if (!m_directory || m_draining) return;
    m_directory->PublishRoom(
        DirectoryRoom{room.Name(), room.Capacity(), room.ActiveCount(), room.IsOpen(), room.IsVisible(), seated});
    m_directory->SetLoad(rooms.ActivePlayers());
}

void Matchmaker::Unpublish(const std::string& name, const RoomTable& rooms) {
    if (!m_directory || m_draining) return;
    m_directory->RemoveRoom(name);
    m_directory->SetLoad(rooms.ActivePlayers());
}

void Matchmaker::Drain() {
    if (m_draining) return;
    m_draining = true;
    if (m_directory) m_directory->Withdraw();
}

}  // namespace Engine
