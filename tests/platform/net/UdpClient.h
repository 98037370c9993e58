#pragma once
// A protocol client over real UDP on loopback that keeps what it is sent, and a wait that services
// a few of them until a condition holds.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/EnetTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/runtime/Log.h"

namespace Engine::NetTest {

struct UdpClient {
    std::unique_ptr<RoomConnection> connection;
    std::vector<knockoff::net::ServerMessage> inbox;
    std::vector<DisconnectCause> disconnects;
    bool welcomed = false;
    std::string room;
    uint32_t actor = 0;
    bool noMatch = false;

    UdpClient(uint16_t port, Logger& log) {
        connection = std::make_unique<RoomConnection>(std::make_unique<EnetClientTransport>("127.0.0.1", port), log);
        connection->SetHandlers({
            [this] { welcomed = true; },
            [this](DisconnectCause cause) { disconnects.push_back(cause); },
            [this](const knockoff::net::ServerMessage& m, Channel) {
                inbox.push_back(m);
                if (m.has_joined()) {
                    room = m.joined().room().name();
                    actor = m.joined().actor();
                }
                if (m.has_join_random_failed()) noMatch = true;
            },
        });
    }
    bool Has(knockoff::net::ServerMessage::BodyCase body) const { return Find(body) != nullptr; }
    const knockoff::net::ServerMessage* Find(knockoff::net::ServerMessage::BodyCase body) const {
        for (auto& m : inbox)
            if (m.body_case() == body) return &m;
        return nullptr;
    }
};

// Services the clients until `done` holds or the deadline passes; whether it came to hold.
inline bool Until(const std::vector<UdpClient*>& clients, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (auto* c : clients) c->connection->Service(1);
        if (done()) return true;
    }
    return done();
}

}  // namespace Engine::NetTest
