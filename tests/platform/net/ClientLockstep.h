#pragma once
// Lockstep harness for runtimes with room clients: one RoomServer and several runtimes over
// the in-memory network, stepped in turn with one manual clock. Content comes from memory
// files over the project's content directory.

#include <gtest/gtest.h>

#include <functional>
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
    void OnJoinRoomFailed(short, const std::string& message) override {
        lastMessage = message;
        calls.push_back("OnJoinRoomFailed");
    }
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
    // Anything else a participant's room client needs before it connects (its table of calls).
    virtual void Prepare(RoomClient&) {}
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
        p->client = &rt.Static<RoomClient>();
        p->client->NickName = name;
        p->client->AutomaticallySyncScene = true;
        p->client->AddCallbackTarget(p->recorder);
        NetSettings settings;
        settings.kind = NetSettings::Kind::Memory;
        settings.network = network;
        p->client->SetSettings(settings);
        Prepare(*p->client);
        if (connect) p->client->ConnectUsingSettings();
        participants.push_back(std::move(p));
        Participant& added = *participants.back();
        if (connect) {
            EXPECT_TRUE(FramesUntil([&] { return !added.recorder.calls.empty(); })) << name << ": never connected";
        }
        return added;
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

    // Steps frames until `done` holds (at most `limit` frames); whether it came to hold.
    bool FramesUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit && !done(); ++i) Frames(1);
        return done();
    }

    // Whether the participant has had the callback since its `from`-th one.
    static bool CalledSince(const Participant& p, size_t from, const std::string& name) {
        for (size_t i = from; i < p.recorder.calls.size(); ++i)
            if (p.recorder.calls[i] == name) return true;
        return false;
    }

    // Waits until everything `from` sent before now has reached `to`: one event after it on the
    // same ordered channel. For checks that something did not arrive.
    void Settle(Participant& from, Participant& to) {
        size_t seen = to.recorder.calls.size();
        from.Client().RaiseEvent(SETTLE_EVENT, NetValue(), RaiseEventOptions{}, SendOptions::SendReliable());
        EXPECT_TRUE(FramesUntil([&] { return CalledSince(to, seen, "OnEvent:" + std::to_string(SETTLE_EVENT)); }))
            << to.Rt().ParticipantName() << " never heard from " << from.Rt().ParticipantName();
    }
    static constexpr uint8_t SETTLE_EVENT = 250;

    // Join-random, and create on no match, as the game's matchmaking does.
    void Matchmake(Participant& p, uint8_t capacity) {
        size_t from = p.recorder.calls.size();
        p.Client().JoinRandomRoom(capacity);
        ASSERT_TRUE(FramesUntil([&] { return p.Client().InRoom() || CalledSince(p, from, "OnJoinRandomFailed"); }))
            << p.Rt().ParticipantName() << ": no answer to its join-random";
        if (p.Client().InRoom()) return;
        RoomOptions options;
        options.MaxPlayers = capacity;
        from = p.recorder.calls.size();
        p.Client().CreateRoom("", options);
        ASSERT_TRUE(FramesUntil([&] { return p.Client().InRoom() || CalledSince(p, from, "OnCreateRoomFailed"); }))
            << p.Rt().ParticipantName() << ": no answer to its create";
    }

    std::shared_ptr<MemoryNetwork> network = MemoryNetwork::Create();
    ManualClock clock;
    Logger serverLog;
    MemoryServerTransport serverTransport{network};
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Participant>> participants;
};

}  // namespace Engine::NetTest
