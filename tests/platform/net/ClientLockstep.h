#pragma once
// Lockstep harness for runtimes with room clients: one RoomServer and several runtimes over
// the in-memory network, stepped in turn with one manual clock. Content comes from memory
// files over the project's content directory.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Assets.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/RoomClient.h"
#include "platform/net/RoomServer.h"
#include "platform/runtime/Runtime.h"

namespace Engine::NetTest {

// Records every callback by name ("OnJoinedRoom", "OnEvent:0", ...).
struct CallbackRecorder : RoomCallbacks {
    std::vector<std::string> calls;
    DisconnectCause lastCause = DisconnectCause::None;
    std::string lastMessage;
    void OnConnectedToMaster() override { calls.push_back("OnConnectedToMaster"); }
    void OnDisconnected(DisconnectCause cause) override {
        lastCause = cause;
        calls.push_back("OnDisconnected");
    }
    void OnJoinRandomFailed(short, const std::string& message) override {
        lastMessage = message;
        calls.push_back("OnJoinRandomFailed");
    }
    void OnCreatedRoom() override { calls.push_back("OnCreatedRoom"); }
    void OnCreateRoomFailed(short, const std::string& message) override {
        lastMessage = message;
        calls.push_back("OnCreateRoomFailed");
    }
    void OnJoinedRoom() override { calls.push_back("OnJoinedRoom"); }
    void OnLeftRoom() override { calls.push_back("OnLeftRoom"); }
    void OnPlayerEnteredRoom(const NetPlayer& p) override { calls.push_back("OnPlayerEnteredRoom:" + std::to_string(p.ActorNumber)); }
    void OnPlayerLeftRoom(const NetPlayer& p) override { calls.push_back("OnPlayerLeftRoom:" + std::to_string(p.ActorNumber)); }
    void OnMasterClientSwitched(const NetPlayer& p) override {
        calls.push_back("OnMasterClientSwitched:" + std::to_string(p.ActorNumber));
    }
    void OnEvent(const NetEvent& e) override { calls.push_back("OnEvent:" + std::to_string(e.Code)); }
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& c : calls) n += c == name;
        return n;
    }
};

struct Participant {
    std::unique_ptr<Runtime> runtime;
    RoomClient* client = nullptr;
    CallbackRecorder recorder;

    Runtime& Rt() { return *runtime; }
    RoomClient& Client() { return *client; }
};

class ClientLockstep : public ::testing::Test {
protected:
    static constexpr float FRAME = 1.0f / 60.0f;

    ClientLockstep() {
        serverLog.SetConsole(false);
        serverLog.SetCapture(true);
        ServerConfig config;
        config.stateBatching = StateBatching::Never;
        server = std::make_unique<RoomServer>(serverTransport, serverLog, config, clock.Source());
    }
    ~ClientLockstep() override {
        for (auto& p : participants) {
            Runtime::Scope scope(*p->runtime);
            p->runtime.reset();
        }
    }

    // The registry and memory files every participant gets; tests fill them before Add().
    virtual std::shared_ptr<ComponentRegistry> Registry() = 0;
    std::map<std::string, std::string> files;

    Participant& Add(const std::string& name, bool connect = true) {
        auto p = std::make_unique<Participant>();
        p->runtime = std::make_unique<Runtime>(name);
        Runtime& rt = *p->runtime;
        Runtime::Scope scope(rt);
        rt.Log().SetConsole(false);
        rt.Log().SetCapture(true);
        ManualClock shared = clock;
        rt.SetRealClock([shared] { return shared.Now(); });
        rt.Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Registry());
        for (auto& [path, text] : files) rt.Static<Assets>().AddTextAsset(path, text);
        p->client = &RoomClient::Of(rt);
        p->client->NickName = name;
        p->client->AutomaticallySyncScene = true;
        p->client->AddCallbackTarget(p->recorder);
        NetSettings settings;
        settings.kind = NetSettings::Kind::Memory;
        settings.network = network;
        p->client->SetSettings(settings);
        if (connect) p->client->ConnectUsingSettings();
        participants.push_back(std::move(p));
        Frames(3);
        return *participants.back();
    }

    // One frame of everybody: the server, then each runtime in turn.
    void Frames(int count = 1) {
        for (int i = 0; i < count; ++i) {
            clock.Advance(FRAME);
            server->Service();
            for (auto& p : participants) p->runtime->Step(FRAME);
            server->Service();
        }
    }

    // Join-random, and create on no match, as the game's matchmaking does.
    void Matchmake(Participant& p, uint8_t capacity) {
        p.Client().JoinRandomRoom(capacity);
        Frames(3);
        if (p.recorder.calls.back() == "OnJoinRandomFailed") {
            RoomOptions options;
            options.MaxPlayers = capacity;
            p.Client().CreateRoom("", options);
            Frames(3);
        }
    }

    std::shared_ptr<MemoryNetwork> network = MemoryNetwork::Create();
    ManualClock clock;
    Logger serverLog;
    MemoryServerTransport serverTransport{network};
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Participant>> participants;
};

}  // namespace Engine::NetTest
