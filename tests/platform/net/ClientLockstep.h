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
    void OnJoinRoomFailed(short, const std::string& message) override {
        lastMessage = message;
        calls.push_back("OnJoinRoomFailed");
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

// A harness may keep more per participant in a type of its own made from this one.
struct Participant {
    virtual ~Participant() = default;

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

    // A participant named `name` that connects with its room client (unless not asked to) and
    // has heard back by the time this returns.
    Participant& Add(const std::string& name, bool connect = true) {
        Participant& added = Enter(std::make_unique<Participant>(), name);
        {
            Runtime::Scope scope(added.Rt());
            added.Client().NickName = name;
            added.Client().AutomaticallySyncScene = true;
            Prepare(added.Client());
            if (connect) added.Client().ConnectUsingSettings();
        }
        if (connect) {
            EXPECT_TRUE(FramesUntil([&] { return !added.recorder.calls.empty(); })) << name << ": never connected";
        }
        return added;
    }

    // Lists `p` with a runtime on the shared clock and a room client on the in-memory network
    // (this test's, or `on` when given: one without a server, say) that records its callbacks.
    // Nothing is connected yet; a harness on top does that its own way.
    Participant& Enter(std::unique_ptr<Participant> p, const std::string& name,
                       std::shared_ptr<MemoryNetwork> on = nullptr) {
        p->runtime = MakeRuntime(name);
        Runtime& rt = *p->runtime;
        Runtime::Scope scope(rt);
        ManualClock shared = clock;
        rt.SetRealClock([shared] { return shared.Now(); });
        p->client = &rt.Static<RoomClient>();
        p->client->AddCallbackTarget(p->recorder);
        NetSettings settings;
        settings.kind = NetSettings::Kind::Memory;
        settings.network = on ? on : network;
        p->client->SetSettings(settings);
        participants.push_back(std::move(p));
        return *participants.back();
    }

    // A runtime with this test's registry and memory files over the content directory, its log
    // captured, not on the shared clock: also what a harness gives runtimes it does not step.
    std::unique_ptr<Runtime> MakeRuntime(const std::string& name) {
        auto runtime = std::make_unique<Runtime>(name);
        Runtime::Scope scope(*runtime);
        runtime->Log().SetConsole(false);
        runtime->Log().SetCapture(true);
        runtime->Static<Assets>().Configure(KNOCKOFF_CONTENT_DIR, Registry());
        for (auto& [path, text] : files) runtime->Static<Assets>().AddTextAsset(path, text);
        return runtime;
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
