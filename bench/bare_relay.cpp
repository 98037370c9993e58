// The least a room relay can do, as the baseline for the room server's capacity: one thread, one
// ENet host, every message from a room's member forwarded as it came (same bytes, same channel)
// to the room's other members. No validation, no rates, no buffers, no batching.
//
// Only a peer that is not in a room yet has its messages read (protobuf, the room protocol's
// Hello, CreateRoom and JoinRoom by name), and it gets the replies a load generator waits for
// (Welcome, Joined, PlayerEntered to the others). Usage:
//   bare_relay --bind 127.0.0.1 --port 0 [--max-peers N] [--socket-buffer BYTES] [--receive-buffer BYTES]
// Prints "listening on ADDRESS:PORT" on stderr; stops on SIGTERM or SIGINT.

#include <enet/enet.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/net/Protocol.h"
#include "platform/net/proto/room.pb.h"

namespace {

namespace pb = knockoff::net;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
    std::string bind = "127.0.0.1";
    uint16_t port = 0;
    size_t maxPeers = 4095;
    int socketBuffer = 4 * 1024 * 1024;         // send buffer
    int receiveBuffer = 32 * 1024 * 1024;       // as the room server asks for its socket
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--bind") options.bind = value;
        else if (name == "--port") options.port = uint16_t(std::atoi(value));
        else if (name == "--max-peers") options.maxPeers = size_t(std::atol(value));
        else if (name == "--socket-buffer") options.socketBuffer = std::atoi(value);
        else if (name == "--receive-buffer") options.receiveBuffer = std::atoi(value);
        else {
            std::fprintf(stderr, "bare_relay: unknown option %s\n", name.c_str());
            return false;
        }
    }
    return true;
}

struct Room {
    std::vector<ENetPeer*> members;
};

class Relay {
public:
    explicit Relay(ENetHost* host) : m_host(host) { m_roomOf.resize(host->peerCount, nullptr); }

    void Handle(const ENetEvent& event) {
        size_t slot = size_t(event.peer - m_host->peers);
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // As the room server does: no throttle drops that no counter would show.
                enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                break;
            case ENET_EVENT_TYPE_DISCONNECT: Leave(slot, event.peer); break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (Room* room = m_roomOf[slot]) Forward(*room, event);
                else Greet(slot, event);
                enet_packet_destroy(event.packet);
                break;
            default: break;
        }
    }

private:
    void Forward(Room& room, const ENetEvent& event) {
        ENetPacket* packet = event.packet;
        ENetPacket* copy = enet_packet_create(packet->data, packet->dataLength, packet->flags & ENET_PACKET_FLAG_RELIABLE);
        for (ENetPeer* member : room.members)
            if (member != event.peer) enet_peer_send(member, event.channelID, copy);
        if (copy->referenceCount == 0) enet_packet_destroy(copy);
        if (packet->flags & ENET_PACKET_FLAG_RELIABLE) enet_host_flush(m_host);
    }

    void Greet(size_t slot, const ENetEvent& event) {
        pb::ClientMessage in;
        if (!in.ParseFromArray(event.packet->data, int(event.packet->dataLength))) return;
        pb::ServerMessage out;
        if (in.has_hello()) {
            out.mutable_welcome()->set_server_time(Seconds());
            Send(event.peer, out);
            return;
        }
        std::string name;
        if (in.has_create_room()) name = in.create_room().name();
        else if (in.has_join_room()) name = in.join_room().name();
        else return;
        Room& room = m_rooms[name];
        uint32_t actor = uint32_t(room.members.size() + 1);
        pb::ServerMessage entered;
        entered.mutable_player_entered()->mutable_participant()->set_actor(actor);
        for (ENetPeer* member : room.members) Send(member, entered);
        room.members.push_back(event.peer);
        m_roomOf[slot] = &room;
        auto* joined = out.mutable_joined();
        joined->set_actor(actor);
        joined->mutable_room()->set_name(name);
        for (size_t i = 0; i < room.members.size(); ++i)
            joined->mutable_room()->add_participants()->set_actor(uint32_t(i + 1));
        Send(event.peer, out);
    }

    void Leave(size_t slot, ENetPeer* peer) {
        Room* room = m_roomOf[slot];
        if (!room) return;
        std::erase(room->members, peer);
        m_roomOf[slot] = nullptr;
    }

    void Send(ENetPeer* peer, const pb::ServerMessage& message) {
        std::string bytes = message.SerializeAsString();
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
        enet_host_flush(m_host);
    }

    static double Seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    ENetHost* m_host;
    std::map<std::string, Room> m_rooms;  // map: a room's address stays put as others are added
    std::vector<Room*> m_roomOf;          // by peer slot
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, options.bind.c_str());
    address.port = options.port;
    ENetHost* host = enet_host_create(&address, options.maxPeers, Engine::CHANNEL_COUNT, 0, 0);
    if (!host) {
        std::fprintf(stderr, "bare_relay: cannot bind %s:%u\n", options.bind.c_str(), unsigned(options.port));
        return 1;
    }
    host->maximumPacketSize = Engine::MAX_SERVER_MESSAGE_BYTES;
    // The same receive queue as the room server's (past rmem_max where the process may), so
    // the baseline does not lose at its socket where the server would not.
    int receiveBuffer = options.receiveBuffer;
    ::setsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    int got = 0;
    socklen_t size = sizeof got;
    ::getsockopt(host->socket, SOL_SOCKET, SO_RCVBUF, &got, &size);
    if (got / 2 < receiveBuffer) ::setsockopt(host->socket, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, options.socketBuffer);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    std::fprintf(stderr, "listening on %s:%u\n", options.bind.c_str(), unsigned(bound.port));
    std::fflush(stderr);
    Relay relay(host);
    while (!g_stop) {
        ENetEvent event;
        int got = enet_host_service(host, &event, 5);
        while (got > 0) {
            relay.Handle(event);
            got = enet_host_check_events(host, &event);
        }
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
