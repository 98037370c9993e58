#pragma once
// Connections that complete their handshake and Hello from one loopback address, then say
// nothing more: what fills a server's connection slots. A few ENet peers on each of some
// sockets, all serviced on one thread of its own until stopped or until its deadline, so they
// answer ENet's pings and stay connected.

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Protocol.h"
#include "platform/net/proto/room.pb.h"

namespace Engine::NetTest {

class SlotSquatter {
public:
    SlotSquatter() = default;
    SlotSquatter(const SlotSquatter&) = delete;
    SlotSquatter& operator=(const SlotSquatter&) = delete;
    ~SlotSquatter() {
        Stop();
        for (ENetHost* host : m_hosts) enet_host_destroy(host);
    }

    // `sockets` x `peers` connection attempts from `bindIp` to the server on loopback; false if
    // a socket fails.
    bool Open(const std::string& bindIp, uint16_t serverPort, size_t sockets, size_t peers) {
        ENetAddress local{};
        if (enet_address_set_host_ip(&local, bindIp.c_str()) != 0) return false;
        local.port = 0;
        ENetAddress server{};
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = serverPort;
        for (size_t s = 0; s < sockets; ++s) {
            ENetHost* host = enet_host_create(&local, peers, CHANNEL_COUNT, 0, 0);
            if (!host) return false;
            m_hosts.push_back(host);
            for (size_t i = 0; i < peers; ++i) enet_host_connect(host, &server, CHANNEL_COUNT, 0);
        }
        return true;
    }

    void Start(double maxSeconds) {
        m_stop = false;
        m_thread = std::thread([this, maxSeconds] {
            auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
            while (!m_stop.load() && std::chrono::steady_clock::now() < end) Service();
        });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    int Welcomed() const { return m_welcomed.load(); }
    int Refused() const { return m_refused.load(); }  // ended with TooManyConnections
    int Gone() const { return m_gone.load(); }        // ended for any cause

private:
    // A pass over every socket, then a pause: the squatters answer within milliseconds, and the
    // process they share with honest clients keeps its CPU for them.
    void Service() {
        for (ENetHost* host : m_hosts) ServiceOne(host);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void ServiceOne(ENetHost* host) {
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0) {
            switch (e.type) {
                case ENET_EVENT_TYPE_CONNECT: SendHello(e.peer); break;
                case ENET_EVENT_TYPE_RECEIVE: {
                    knockoff::net::ServerMessage m;
                    if (m.ParseFromArray(e.packet->data, int(e.packet->dataLength)) && m.has_welcome()) ++m_welcomed;
                    enet_packet_destroy(e.packet);
                    break;
                }
                case ENET_EVENT_TYPE_DISCONNECT:
                    ++m_gone;
                    if (e.data == uint32_t(DisconnectCause::TooManyConnections)) ++m_refused;
                    break;
                default: break;
            }
        }
    }
    void SendHello(ENetPeer* peer) {
        knockoff::net::ClientMessage hello;
        hello.mutable_hello()->set_protocol_version(PROTOCOL_VERSION);
        hello.mutable_hello()->set_client_name("squatter");
        std::string bytes = hello.SerializeAsString();
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    }

    std::vector<ENetHost*> m_hosts;
    std::atomic<int> m_welcomed{0}, m_refused{0}, m_gone{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace Engine::NetTest
