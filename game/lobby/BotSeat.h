#pragma once
// One bot participant: a headless runtime of its own with its own room client, asked into one
// room by that room's name. It boots as a person's game does (the first scene's network manager
// connects and shows the menu), joins that room and no other, follows the room's scene loads,
// and its runtime's pointer driver plays its figure. It is done once it is out of the room:
// refused at the door, left, or cut off.

#include <memory>
#include <string>

#include "platform/net/RoomCallbacks.h"
#include "platform/net/RoomClient.h"
#include "platform/runtime/Runtime.h"

class BotSeat final : public Engine::RoomCallbacks {
public:
    enum class State { Joining, InRoom, Leaving, Done };

    // `runtime` comes ready (content, store, renderer, driver) with no scene loaded.
    BotSeat(int number, std::unique_ptr<Engine::Runtime> runtime, std::string room);
    ~BotSeat() override;
    BotSeat(const BotSeat&) = delete;
    BotSeat& operator=(const BotSeat&) = delete;

    // Points the bot's client at the asking game's server and boots the first scene; false
    // (with the cause in Outcome()) when that scene does not load.
    bool Start(const Engine::NetSettings& server, const std::string& firstScene);
    void Step(float deltaSeconds);
    // Out of the room; Done once the server has let it go (at once when it is not in one).
    void Leave();
    // Quits the bot's runtime, which disconnects its client. Done after.
    void Shutdown();

    State GetState() const { return m_state; }
    bool IsDone() const { return m_state == State::Done; }
    // Whether it still has a seat to take or hold (not yet in, or in).
    bool HoldsOrSeeksSeat() const { return m_state == State::Joining || m_state == State::InRoom; }
    int Number() const { return m_number; }
    int Actor() const { return m_actor; }
    const std::string& Room() const { return m_room; }
    // Why it is done, in a few words for the asking game's log; empty before.
    const std::string& Outcome() const { return m_outcome; }
    // Whether it ended as it should (left the room), rather than refused or cut off.
    bool EndedWell() const { return m_endedWell; }
    Engine::Runtime& GetRuntime() { return *m_runtime; }
    Engine::RoomClient& Client() { return m_runtime->Static<Engine::RoomClient>(); }

    void OnConnectedToMaster() override;
    void OnJoinRoomFailed(short returnCode, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnDisconnected(Engine::DisconnectCause cause) override;

private:
    void Finish(std::string outcome, bool well);

    int m_number;
    std::unique_ptr<Engine::Runtime> m_runtime;
    std::string m_room;
    State m_state = State::Joining;
    bool m_askedToJoin = false;
    int m_actor = 0;
    std::string m_outcome;
    bool m_endedWell = false;
};
