#pragma once
// Lockstep harness: one RoomServer and several protocol clients over the in-memory network, all
// stepped in turn on the test's thread with a manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/MemoryTransport.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/net/RoomServer.h"
#include "platform/runtime/Log.h"

namespace Engine::NetTest {

namespace pb = knockoff::net;

struct Received {
    pb::ServerMessage message;
    Channel channel;
};

struct TestClient {
    std::string name;
    MemoryClientTransport* transport = nullptr;
    std::unique_ptr<RoomConnection> connection;
    std::vector<Received> inbox;
    std::vector<DisconnectCause> disconnects;
    bool welcomed = false;
    uint32_t actor = 0;
    std::string room;

    RoomConnection* operator->() { return connection.get(); }

    int Count(pb::ServerMessage::BodyCase body) const {
        int n = 0;
        for (auto& r : inbox) n += r.message.body_case() == body;
        return n;
    }
    const pb::ServerMessage* Last(pb::ServerMessage::BodyCase body) const {
        for (auto it = inbox.rbegin(); it != inbox.rend(); ++it)
            if (it->message.body_case() == body) return &it->message;
        return nullptr;
    }
    // The last message of that kind. When none came: a failure naming the client and the kind,
    // and an empty message, so the test goes on to fail by name instead of crashing.
    const pb::ServerMessage& Latest(pb::ServerMessage::BodyCase body) const {
        if (const pb::ServerMessage* m = Last(body)) return *m;
        ADD_FAILURE() << name << " got no message of kind " << int(body);
        return pb::ServerMessage::default_instance();
    }
    std::vector<const pb::ServerMessage*> All(pb::ServerMessage::BodyCase body) const {
        std::vector<const pb::ServerMessage*> out;
        for (auto& r : inbox)
            if (r.message.body_case() == body) out.push_back(&r.message);
        return out;
    }
    // The room-flow messages after the JoinedRoom, in order (what a late arrival is replayed).
    std::vector<const pb::ServerMessage*> AfterJoin() const {
        std::vector<const pb::ServerMessage*> out;
        bool seen = false;
        for (auto& r : inbox) {
            if (r.message.has_joined()) seen = true;
            else if (seen) out.push_back(&r.message);
        }
        return out;
    }
};

class LockstepNet : public ::testing::Test {
protected:
    // Lockstep tests decide when time passes: batching by the loop's real load would not be
    // deterministic, so it is off unless a test turns it on.
    static ServerConfig Deterministic(ServerConfig config) {
        if (config.stateBatching == StateBatching::WhenBusy) config.stateBatching = StateBatching::Never;
        return config;
    }

    explicit LockstepNet(ServerConfig config = {}) : m_config(Deterministic(config)) {
        log.SetConsole(false);
        log.SetCapture(true);
        clientLog.SetConsole(false);
        clientLog.SetCapture(true);
        serverTransport = std::make_unique<MemoryServerTransport>(network);
        server = std::make_unique<RoomServer>(*serverTransport, log, m_config, clock.Source());
    }

    // A connected client that has been welcomed (Step()s until then); `host` is the address the
    // server sees it come from (empty: one of its own).
    TestClient& Connect(const std::string& name, const std::string& host = {}) {
        auto client = std::make_unique<TestClient>();
        client->name = name;
        auto transport = std::make_unique<MemoryClientTransport>(network);
        if (!host.empty()) transport->SetHost(host);
        client->transport = transport.get();
        client->connection = std::make_unique<RoomConnection>(std::move(transport), clientLog, clock.Source());
        client->connection->SetClientName(name);
        TestClient* self = client.get();
        client->connection->SetHandlers({
            [self] { self->welcomed = true; },
            [self](DisconnectCause cause) { self->disconnects.push_back(cause); },
            [self](const pb::ServerMessage& message, Channel channel) {
                self->inbox.push_back({message, channel});
                if (message.has_joined()) {
                    self->actor = message.joined().actor();
                    self->room = message.joined().room().name();
                }
                if (message.has_left_room()) self->room.clear();
            },
        });
        client->connection->Connect();
        clients.push_back(std::move(client));
        Step();
        return *self;
    }

    // Moves every datagram until the network is quiet.
    void Step() {
        for (int round = 0; round < 100000; ++round) {
            uint64_t before = network->DatagramCount();
            int handled = server->Service(0);
            for (auto& c : clients) handled += c->connection->Service(0);
            if (handled == 0 && network->DatagramCount() == before) return;
        }
    }

    // Connect + join-random or create, the way the game's matchmaking does it.
    TestClient& Matchmake(const std::string& name, uint32_t capacity) {
        TestClient& c = Connect(name);
        c->JoinRandomRoom(capacity);
        Step();
        if (c.Last(pb::ServerMessage::kJoinRandomFailed)) {
            c->CreateRoom("", capacity);
            Step();
        }
        return c;
    }

    void ClearInboxes() {
        for (auto& c : clients) c->inbox.clear();
    }

    uint64_t Drops(DropReason reason) const { return server->Stats().Drops(reason); }

    // The server's room of that name; a failure naming it, and an empty summary, when there is none.
    RoomServer::RoomSummary Room(const std::string& name) const {
        if (auto room = server->FindRoom(name)) return *room;
        ADD_FAILURE() << "the server has no room '" << name << "'";
        return {};
    }

    ServerConfig m_config;
    std::shared_ptr<MemoryNetwork> network = MemoryNetwork::Create();
    ManualClock clock;
    Logger log;
    Logger clientLog;
    std::unique_ptr<MemoryServerTransport> serverTransport;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<TestClient>> clients;
};

}  // namespace Engine::NetTest
