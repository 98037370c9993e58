#include "ServerFuzzer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>

#include <fmt/format.h>

#include "platform/net/MemoryTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/net/RoomServer.h"
#include "platform/net/StateStream.h"
#include "platform/runtime/Log.h"

namespace Engine::NetTest {
namespace {

namespace pb = knockoff::net;
using Body = pb::ServerMessage;

// Not among WORDS, so a call under this name is expected from the honest partner only;
// OnHonestMessage reports any other sender.
constexpr const char* HONEST_METHOD = "HonestRPC";
constexpr const char* HONEST_ROOM = "honest";

// The names RandomText draws from. HONEST_ROOM is included, so hostile peers try to create, rejoin
// and load things under the honest pair's room name.
const char* const WORDS[] = {"SetupRPC", "OnDetachedRPC", "OnGameEndRPC", "OnCollisionWithPlayerRPC", "Player",
                             "Ball", "Pvp", "Menu", "BattleRoyale", "templates/Player", "../../secrets", "room-1",
                             HONEST_ROOM, "a", "ActorNumber"};

// A participant that only does what the game does; the fuzzer checks what reaches it.
struct Honest {
    std::string name;
    std::unique_ptr<RoomConnection> connection;
    bool welcomed = false;
    // Any entry is a violation: the honest pair must stay connected for the whole run.
    std::vector<DisconnectCause> disconnects;
    uint32_t actor = 0;
    std::string room;
    // Only ever grows. A relay from an actor that has since left must still count as coming from
    // the room.
    std::set<uint32_t> known;  // actors of its room it was told about
    uint64_t honestSent = 0;
    uint64_t honestReceived = 0;  // HONEST_METHOD calls from its partner
    std::vector<std::string> forged;  // relays it got that nobody in its room could have sent
    // Points into the vector, so the next JoinedRoom may invalidate it.
    const pb::JoinedRoom* lastJoined() const { return joined.empty() ? nullptr : &joined.back(); }
    std::vector<pb::JoinedRoom> joined;
    size_t afterJoin = 0;  // room-flow messages since its last JoinedRoom
};

// A peer that sends whatever the generator makes. One of them speaks no protocol at all.
struct Hostile {
    std::unique_ptr<RoomConnection> connection;   // null for the raw one
    std::unique_ptr<MemoryClientTransport> raw;   // the raw one's transport
    bool gone = false;
    uint32_t actor = 0;
    std::string room;
    uint64_t token = 0;
    uint32_t tokenActor = 0;  // the actor the token brings back
};

class Fuzzer {
public:
    explicit Fuzzer(const FuzzOptions& options) : m_options(options), m_random(options.seed) {
        m_quiet.SetConsole(false);
        m_serverLog.SetConsole(false);
        // Protobuf's complaints about what the generator makes (text that is not UTF-8) go to a
        // log nobody reads, instead of the console.
        Logger::SetCurrent(&m_quiet);
        ServerConfig config;
        config.stateBatching = StateBatching::Never;  // batching by real load is not reproducible
        // Kept so that Check and Finish measure against the same limits the server runs with.
        m_config = config;
        m_transport = std::make_unique<MemoryServerTransport>(m_network);
        m_server = std::make_unique<RoomServer>(*m_transport, m_serverLog, config, m_clock.Source());
    }
    // The body runs before the members are destroyed, so the current logger no longer points at
    // m_quiet when that goes away.
    ~Fuzzer() { Logger::SetCurrent(nullptr); }

    FuzzResult Run() {
        // Before any hostile peer exists, so that the second honest participant can only be
        // matched into the first one's room.
        SetUpHonestPair();
        for (int i = 0; i < m_options.peers; ++i) m_hostiles.push_back(NewHostile(i == 0));
        for (size_t i = 0; i < m_hostiles.size(); ++i) Listen(i);
        Step();
        // m_step is a member because Violation stamps it on each message. After the loop it equals
        // the number of rounds, which is the step the closing checks report.
        for (m_step = 0; m_step < m_options.rounds; ++m_step) {
            Act(m_hostiles[Pick(m_hostiles.size())]);
            // Between sending and servicing, so the server handles a message at the time after the
            // jump.
            Tick();
            Step();
            // Sent after this round's Step, so the call is delivered by the next one. On steps
            // such as 200 the Check below therefore sees one honest call still under way.
            if (m_step % 50 == 0) HonestCall();
            if (m_step % 200 == 0) Check();
        }
        Check();
        Finish();
        m_result.messagesIn = m_server->Stats().messagesIn;
        m_result.stats = m_server->Stats();
        return m_result;
    }

private:
    // ---- randomness ----
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    // The output of the standard distributions is left to the implementation, so a seed repeats
    // its storm only with the same standard library.
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_random) < p; }
    uint32_t Random32() { return uint32_t(m_random()); }

    std::string RandomBytes(size_t maxLength) {
        // The length runs from 0 to maxLength inclusive, so empty strings come out too.
        std::string bytes(Pick(maxLength + 1), '\0');
        for (char& c : bytes) c = char(m_random());
        return bytes;
    }

    std::string RandomText() {
        // Cases 6 to 8 share the default, so a third of the texts are plain words that can get
        // past name checks. The overlong ones have 65 to 264 characters.
        switch (Pick(9)) {
            case 0: return "";
            case 1: return std::string(65 + Pick(200), 'x');                  // over the name limits
            case 2: return std::string(WORDS[Pick(std::size(WORDS))]) + "\x01";  // unprintable
            case 3: return std::string("\xff\xfe") + WORDS[Pick(std::size(WORDS))];  // not UTF-8
            case 4: return "Spieler\xc3\xa9";                                 // UTF-8, fine
            case 5: return RandomBytes(12);
            default: return WORDS[Pick(std::size(WORDS))];
        }
    }

    float RandomFloat() {
        // Half of the results are NaN, infinite or the largest float; the other half are ordinary
        // numbers within 10000 of zero.
        switch (Pick(6)) {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return Chance(0.5) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            case 2: return std::numeric_limits<float>::max();
            default: return std::uniform_real_distribution<float>(-1e4f, 1e4f)(m_random);
        }
    }

    void RandomValue(pb::Value& value, int depth) {
        // Ends the recursion: from depth 11 on a value is an int. Before that the chance of
        // stopping grows with depth, from 0 at the top to 10% at depth 5. Maps and lists average
        // about 0.4 children per value, so most trees stay small.
        if (depth > 10 || Chance(0.02 * depth)) {
            value.set_int_value(int32_t(Random32()));
            return;
        }
        switch (Pick(11)) {
            case 0: value.set_bool_value(Chance(0.5)); break;
            case 1: value.set_int_value(int32_t(Random32())); break;
            case 2: value.set_long_value(int64_t(m_random())); break;
            case 3: value.set_float_value(RandomFloat()); break;
            case 4: value.set_double_value(Chance(0.2) ? std::nan("") : double(RandomFloat())); break;
            case 5: value.set_string_value(RandomText()); break;
            case 6: value.set_bytes_value(RandomBytes(300)); break;
            case 7:
                value.mutable_vec2_value()->set_x(RandomFloat());
                value.mutable_vec2_value()->set_y(RandomFloat());
                break;
            case 8:
                // Zero to three entries, whose keys may repeat. With zero, mutable_map_value is
                // never called and the value goes out with nothing set; the list below behaves the
                // same way.
                for (size_t i = Pick(4); i > 0; --i) {
                    auto* entry = value.mutable_map_value()->add_entries();
                    entry->set_key(RandomText());
                    RandomValue(*entry->mutable_value(), depth + 1);
                }
                break;
            default:
                // Sometimes a chain deeper than any receiver should parse.
                for (size_t i = Chance(0.2) ? 1 : Pick(4); i > 0; --i)
                    RandomValue(*value.mutable_list_value()->add_items(), Chance(0.2) ? depth + 3 : depth + 1);
                break;
        }
    }

    // Picks an id that is a boundary, a scene view, somebody else's or the peer's own. For actor 3
    // the own block runs from 3 * VIEW_ID_BLOCK to one below 4 * VIEW_ID_BLOCK. The raw peer never
    // learns an actor, so its "own" ids start at 0.
    uint32_t RandomView(const Hostile& h) {
        switch (Pick(8)) {
            case 0: return 0;
            case 1: return 1 + uint32_t(Pick(998));  // scene views
            case 2: return VIEW_ID_BLOCK;
            case 3: return UINT32_MAX;
            case 4: return uint32_t(Pick(8)) * VIEW_ID_BLOCK + uint32_t(Pick(VIEW_ID_BLOCK));
            case 5: return Random32();
            default: return h.actor * VIEW_ID_BLOCK + uint32_t(Pick(VIEW_ID_BLOCK));  // its own block
        }
    }

    std::string RandomRecords(const Hostile& h) {
        if (Chance(0.2)) return RandomBytes(200);
        StateWriter writer;
        // The set drops duplicates and sorts, so up to 20 draws become distinct views in ascending
        // order. Unsorted or broken framing comes from the random bytes above and from Mutated.
        std::set<uint32_t> views;
        for (size_t i = 1 + Pick(20); i > 0; --i) views.insert(RandomView(h));
        for (uint32_t view : views) {
            writer.BeginView(view);
            // Possibly no values at all, which gives a view with an empty payload.
            for (size_t i = Pick(4); i > 0; --i) writer.WriteVec2(RandomFloat(), RandomFloat());
            writer.EndView();
        }
        return writer.Records();
    }

    pb::ClientMessage RandomMessage(Hostile& h) {
        pb::ClientMessage m;
        switch (Pick(14)) {
            case 0:
                m.mutable_state()->set_sent_time_ms(Chance(0.5) ? uint64_t(m_clock.Now() * 1000) : m_random());
                m.mutable_state()->set_records(RandomRecords(h));
                break;
            case 1:
            case 2: {
                auto* call = m.mutable_rpc();
                call->set_view_id(RandomView(h));
                call->set_method(RandomText());
                call->set_target(pb::RpcTarget(Pick(5)));
                for (size_t i = Pick(Chance(0.1) ? 20 : 4); i > 0; --i) RandomValue(*call->add_args(), 0);
                break;
            }
            case 3: {
                auto* event = m.mutable_event();
                event->set_code(uint32_t(Chance(0.8) ? Pick(10) : Pick(600)));
                event->set_receivers(pb::Receivers(Pick(3)));
                if (Chance(0.7)) RandomValue(*event->mutable_content(), 0);
                break;
            }
            case 4: m.mutable_ping()->set_client_time(Chance(0.2) ? std::nan("") : m_clock.Now()); break;
            case 5:
                m.mutable_hello()->set_protocol_version(Chance(0.8) ? PROTOCOL_VERSION : Random32());
                m.mutable_hello()->set_client_name(RandomText());
                break;
            case 6: m.mutable_join_random()->set_capacity(uint32_t(Chance(0.8) ? Pick(6) : Pick(600))); break;
            case 7: {
                auto* create = m.mutable_create_room();
                create->set_name(Chance(0.5) ? "" : RandomText());
                create->set_capacity(uint32_t(Chance(0.8) ? Pick(6) : Pick(600)));
                create->set_closed(Chance(0.2));
                create->set_hidden(Chance(0.2));
                break;
            }
            case 8: m.mutable_leave_room(); break;
            case 9:
                if (Chance(0.5)) m.mutable_set_room_flags()->set_open(Chance(0.5));
                if (Chance(0.5)) m.mutable_set_room_flags()->set_visible(Chance(0.5));
                m.mutable_set_room_flags();
                break;
            case 10: {
                auto* create = m.mutable_create_object();
                create->set_template_name(RandomText());
                create->mutable_position()->set_x(RandomFloat());
                create->mutable_position()->set_y(RandomFloat());
                create->set_rotation(RandomFloat());
                create->set_group(Random32());
                for (size_t i = Chance(0.1) ? 70 : 1 + Pick(4); i > 0; --i) create->add_view_ids(RandomView(h));
                for (size_t i = Pick(4); i > 0; --i) RandomValue(*create->add_data(), 0);
                break;
            }
            case 11: m.mutable_destroy_object()->set_view_id(RandomView(h)); break;
            case 12: m.mutable_load_scene()->set_scene(RandomText()); break;
            default:
                m.mutable_rejoin_room()->set_name(Chance(0.7) && !h.room.empty() ? h.room : RandomText());
                m.mutable_rejoin_room()->set_token(Chance(0.5) ? h.token : m_random());
                m.mutable_rejoin_room()->set_actor(Chance(0.7) ? h.tokenActor : uint32_t(Pick(8)));
                break;
        }
        return m;
    }

    std::string Mutated(std::string bytes) {
        for (size_t n = 1 + Pick(4); n > 0; --n) {
            // An earlier truncation at position 0 may have emptied the string, and Pick needs at
            // least one position to choose from.
            if (bytes.empty()) bytes.push_back(char(m_random()));
            size_t at = Pick(bytes.size());
            switch (Pick(5)) {
                case 0: bytes[at] = char(uint8_t(bytes[at]) ^ uint8_t(1u << Pick(8))); break;
                case 1: bytes[at] = char(m_random()); break;
                // Cuts everything from this position on, which leaves an encoding that stops in
                // the middle of a field.
                case 2: bytes.resize(at); break;
                case 3: bytes.insert(at, RandomBytes(6)); break;
                // Repeats up to 15 of the message's own bytes in place, which can double a field
                // or shift what follows it.
                default: bytes.insert(at, bytes.substr(at, Pick(16))); break;
            }
        }
        return bytes;
    }

    // ---- peers ----
    Hostile NewHostile(bool raw) {
        Hostile h;
        if (raw) {
            // A bare transport, so nothing greets the server for this peer; it sends a hello only
            // when RandomMessage happens to make one.
            h.raw = std::make_unique<MemoryClientTransport>(m_network);
            h.raw->Connect();
            return h;
        }
        h.connection = std::make_unique<RoomConnection>(std::make_unique<MemoryClientTransport>(m_network), m_quiet,
                                                        m_clock.Source());
        h.connection->SetClientName("hostile");
        h.connection->Connect();
        return h;
    }

    // Handlers point into m_hostiles, so they are set once the peer has its place there.
    void Listen(size_t index) {
        Hostile& h = m_hostiles[index];
        if (!h.connection) return;
        h.connection->SetHandlers({
            nullptr,
            [this, index](DisconnectCause) { m_hostiles[index].gone = true; },
            [this, index](const pb::ServerMessage& m, Channel) {
                Hostile& self = m_hostiles[index];
                if (m.has_joined()) {
                    self.actor = m.joined().actor();
                    self.room = m.joined().room().name();
                    self.token = m.joined().rejoin_token();
                    self.tokenActor = m.joined().actor();
                }
                if (m.has_left_room()) self.actor = 0;
            },
        });
    }

    void Act(Hostile& h) {
        // Recovered from the address, so h has to be an element of m_hostiles and not a copy.
        size_t index = size_t(&h - m_hostiles.data());
        if (h.gone) {
            // Read before the assignment below, because h is the very slot being overwritten.
            // Reconnecting uses up the peer's turn: it sends nothing this round.
            bool raw = !h.connection;
            m_hostiles[index] = NewHostile(raw);
            Listen(index);
            ++m_result.reconnects;
            return;
        }
        Channel channel = Chance(0.7) ? Channel::Reliable : Channel::Unreliable;
        std::string bytes;
        // Out of 100: 45 intact messages, 30 mutated, 10 short random, 3 long random, 8
        // matchmaking calls, 2 bursts and 2 more single messages. The raw peer cannot matchmake,
        // so its 88 to 95 fall through to the last branch and become bursts, 10 in 100 altogether.
        size_t kind = Pick(100);
        if (kind < 45) {
            bytes = RandomMessage(h).SerializeAsString();
        } else if (kind < 75) {
            bytes = Mutated(RandomMessage(h).SerializeAsString());
        } else if (kind < 85) {
            bytes = RandomBytes(64);
        } else if (kind < 88) {
            bytes = RandomBytes(MAX_RELIABLE_MESSAGE_BYTES + 2048);  // sometimes over the limit
        } else if (h.connection && kind < 96) {
            Matchmaking(h);
            return;
        } else {
            bytes = RandomMessage(h).SerializeAsString();
            if (kind < 98) {
                for (int i = 0; i < 150; ++i) Send(h, channel, bytes);  // a burst past any rate
                return;
            }
        }
        Send(h, channel, bytes);
    }

    void Send(Hostile& h, Channel channel, const std::string& bytes) {
        if (h.connection) h.connection->SendRaw(channel, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        else h.raw->Send(channel, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    void Matchmaking(Hostile& h) {
        switch (Pick(5)) {
            case 0: h.connection->JoinRandomRoom(Chance(0.6) ? 0 : uint32_t(Pick(6))); break;
            case 1: h.connection->CreateRoom(Chance(0.5) ? "" : RandomText(), uint32_t(Pick(6))); break;
            case 2: h.connection->LeaveRoom(); break;
            case 3: h.connection->RejoinRoom(h.room, h.token, h.tokenActor); break;
            default: h.connection->Disconnect(); break;
        }
    }

    void Tick() {
        // One round in 500 jumps 61 seconds. Of the others, 2% advance 0.5 or 2.5 seconds, and the
        // rest 4 milliseconds or nothing, so many messages share one instant.
        double dt = Chance(0.002) ? 61.0 : Chance(0.02) ? 0.5 + 2.0 * Chance(0.5) : 0.004 * Chance(0.5);
        m_clock.Advance(dt);
    }

    // ---- the honest pair ----
    std::unique_ptr<Honest> NewHonest(const std::string& name) {
        auto p = std::make_unique<Honest>();
        p->name = name;
        p->connection = std::make_unique<RoomConnection>(std::make_unique<MemoryClientTransport>(m_network), m_quiet,
                                                         m_clock.Source());
        p->connection->SetClientName(name);
        // The handlers keep this plain pointer. It stays valid when the unique_ptr is moved to its
        // member, because the Honest itself does not move.
        Honest* self = p.get();
        p->connection->SetHandlers({
            [self] { self->welcomed = true; },
            [self](DisconnectCause cause) { self->disconnects.push_back(cause); },
            [this, self](const pb::ServerMessage& m, Channel) { OnHonestMessage(*self, m); },
        });
        p->connection->Connect();
        return p;
    }

    void OnHonestMessage(Honest& self, const pb::ServerMessage& m) {
        if (m.has_joined()) {
            // A JoinedRoom restarts the count of what follows it and is not counted itself; the
            // participants it lists become known senders.
            self.joined.push_back(m.joined());
            self.afterJoin = 0;
            self.actor = m.joined().actor();
            self.room = m.joined().room().name();
            for (auto& p : m.joined().room().participants()) self.known.insert(p.actor());
            return;
        }
        ++self.afterJoin;
        if (m.has_player_entered()) self.known.insert(m.player_entered().participant().actor());
        uint32_t sender = 0;
        bool relayed = true;
        switch (m.body_case()) {
            case Body::kRpc:
                sender = m.rpc().sender();
                // The sender must be the partner's actor. A call stamped with an actor from
                // outside the room is noted here and again by the check below, so one message can
                // give two entries.
                if (m.rpc().method() == HONEST_METHOD) {
                    if (Partner(self) && sender == Partner(self)->actor) ++self.honestReceived;
                    else self.forged.push_back(fmt::format("'{}' stamped with actor {}", HONEST_METHOD, sender));
                }
                break;
            case Body::kEvent: sender = m.event().sender(); break;
            case Body::kState: sender = m.state().sender(); break;
            case Body::kObjectCreated: sender = m.object_created().sender(); break;
            case Body::kObjectDestroyed: sender = m.object_destroyed().sender(); break;
            case Body::kSceneLoad: sender = m.scene_load().sender(); break;
            default: relayed = false; break;
        }
        // Other messages name no sender to verify.
        if (!relayed) return;
        if (!self.known.count(sender))
            self.forged.push_back(fmt::format("a relay stamped with actor {}, not of its room", sender));
        else if (Partner(self) && sender != Partner(self)->actor && sender != self.actor)
            ++m_result.hostileRelays;
    }

    // Null until the other one exists, which the callers test for. Anyone but m_a gets m_a, the
    // late arrival included.
    Honest* Partner(const Honest& self) { return &self == m_a.get() ? m_b.get() : m_a.get(); }

    void SetUpHonestPair() {
        m_a = NewHonest("a");
        m_b = NewHonest("b");
        Step();
        // Capacity 0 sets no limit that Check would enforce, so hostile peers can join this room
        // too.
        m_a->connection->CreateRoom(HONEST_ROOM, 0);
        Step();
        m_b->connection->JoinRandomRoom(0);
        Step();
        if (m_a->room != HONEST_ROOM || m_b->room != HONEST_ROOM) Violation("the honest pair did not meet in its room");
    }

    void HonestCall() {
        // A lost connection is not reported here; it shows up in Check through the recorded
        // disconnects.
        if (!m_b->connection->IsConnected()) return;
        if (m_b->connection->RemoteCall(1, HONEST_METHOD, pb::RPC_TARGET_OTHERS)) ++m_b->honestSent;
    }

    // ---- network ----
    void Step() {
        // Repeats until a whole pass handles nothing and sends nothing. Both tests are needed: a
        // pass may send datagrams without handling any event, and those must still be delivered.
        // The clock stands still meanwhile, and the cap of 1000 passes keeps an endless exchange
        // from hanging the run.
        for (int round = 0; round < 1000; ++round) {
            uint64_t before = m_network->DatagramCount();
            int handled = m_server->Service(0);
            handled += m_a->connection->Service(0) + m_b->connection->Service(0);
            if (m_late) handled += m_late->connection->Service(0);
            for (size_t i = 0; i < m_hostiles.size(); ++i) {
                Hostile& h = m_hostiles[i];
                if (h.connection) {
                    handled += h.connection->Service(0);
                    continue;
                }
                TransportEvent event;
                while (h.raw->Poll(event, 0)) {
                    ++handled;
                    // Whatever else the server sends to the raw peer is taken off the queue and
                    // ignored.
                    if (event.type == TransportEvent::Type::Disconnect) h.gone = true;
                }
            }
            if (handled == 0 && m_network->DatagramCount() == before) return;
        }
    }

    // ---- what must hold ----
    void Violation(const std::string& what) { m_result.violations.push_back(fmt::format("step {}: {}", m_step, what)); }

    void Check() {
        auto rooms = m_server->Rooms();
        m_result.roomsSeen = std::max(m_result.roomsSeen, int(rooms.size()));
        for (const auto& room : rooms) {
            if (room.players < 1) Violation(fmt::format("room '{}' open with nobody in it", room.name));
            // Capacity 0 is exempt, as it stands for no limit.
            if (room.capacity > 0 && room.players > int(room.capacity))
                Violation(fmt::format("room '{}' holds {} of {}", room.name, room.players, room.capacity));
            if (room.buffered > m_config.maxRoomBufferEntries)
                Violation(fmt::format("room '{}' keeps {} buffered messages", room.name, room.buffered));
        }
        const ServerStats& stats = m_server->Stats();
        if (stats.Dropped() > stats.messagesIn) Violation("more drops than messages in");
        for (Honest* p : {m_a.get(), m_b.get()}) {
            if (!p->disconnects.empty())
                Violation(fmt::format("honest '{}' was disconnected ({})", p->name, DisconnectCauseName(p->disconnects[0])));
            if (p->room != HONEST_ROOM) Violation(fmt::format("honest '{}' is not in its room any more", p->name));
            for (const std::string& forged : p->forged) Violation(fmt::format("honest '{}' got {}", p->name, forged));
            // Cleared so each entry is reported once. A disconnect is not cleared and is reported
            // again at every later check.
            p->forged.clear();
        }
        // Only an excess is wrong. At step 0 one call has been sent and none received yet, and
        // that has to pass.
        if (m_a->honestReceived > m_b->honestSent) Violation("more honest calls arrived than were sent");
    }

    // After the storm: the honest pair is served, and a newcomer gets a bounded room.
    void Finish() {
        m_clock.Advance(10.0);
        // The raw peer has no RoomConnection and stays connected, but it sends nothing more, since
        // Act is no longer called.
        for (Hostile& h : m_hostiles)
            if (h.connection) h.connection->Disconnect();
        Step();
        // Taken after Step has delivered what was still under way, so the one call below must
        // raise the count by exactly one; both a lost and a doubled call fail.
        uint64_t before = m_a->honestReceived;
        HonestCall();
        Step();
        if (m_a->honestReceived != before + 1) Violation("the honest pair is not served after the storm");
        m_late = NewHonest("late");
        Step();
        m_late->connection->JoinRandomRoom(0);
        Step();
        const pb::JoinedRoom* joined = m_late->lastJoined();
        if (!joined) {
            Violation("a late arrival did not get into a room");
            return;
        }
        int inactive = 0;
        for (auto& p : joined->room().participants()) inactive += !p.active();
        if (size_t(inactive) > m_config.maxInactivePerRoom)
            Violation(fmt::format("the late arrival's room lists {} leavers", inactive));
        // afterJoin counts everything that followed the JoinedRoom, not only replayed messages,
        // hence the allowance of 64.
        if (m_late->afterJoin > m_config.maxRoomBufferEntries + 64)
            Violation(fmt::format("the late arrival was replayed {} messages", m_late->afterJoin));
    }

    FuzzOptions m_options;
    std::mt19937_64 m_random;
    Logger m_quiet;
    Logger m_serverLog;
    ServerConfig m_config;
    ManualClock m_clock;
    // Members are destroyed in reverse order, so peers, server and transport must stay declared
    // after the network, the clock and the logs they were built with.
    std::shared_ptr<MemoryNetwork> m_network = MemoryNetwork::Create();
    std::unique_ptr<MemoryServerTransport> m_transport;
    std::unique_ptr<RoomServer> m_server;
    std::unique_ptr<Honest> m_a, m_b, m_late;
    std::vector<Hostile> m_hostiles;
    int m_step = 0;
    FuzzResult m_result;
};

}  // namespace

FuzzResult RunServerFuzz(const FuzzOptions& options) {
    Fuzzer fuzzer(options);
    return fuzzer.Run();
}

}  // namespace Engine::NetTest
