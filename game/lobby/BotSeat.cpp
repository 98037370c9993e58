#include "game/lobby/BotSeat.h"

#include <fmt/format.h>

BotSeat::BotSeat(int number, std::unique_ptr<Engine::Runtime> runtime, std::string room)
    : m_number(number), m_runtime(std::move(runtime)), m_room(std::move(room)) {}

BotSeat::~BotSeat() {
    Shutdown();
    m_runtime.reset();  // under its own scope (the runtime opens one)
}

bool BotSeat::Start(const Engine::NetSettings& server, const std::string& firstScene) {
    Engine::Runtime::Scope scope(*m_runtime);
    Engine::RoomClient& client = Client();
    client.SetSettings(server);
    client.NickName = fmt::format("Bot {}", m_number);
    client.AddCallbackTarget(*this);
    if (!m_runtime->LoadSceneNow(firstScene)) {
        Finish(fmt::format("its first scene '{}' did not load", firstScene), false);
        return false;
    }
    return true;
}

void BotSeat::Step(float deltaSeconds) {
    if (m_state != State::Done) m_runtime->Step(deltaSeconds);
}

// The first arrival at the matchmaking server is the time to ask for the room; later ones
// follow a leave, and then the bot is done.
void BotSeat::OnConnectedToMaster() {
    if (m_askedToJoin || m_state != State::Joining) return;
    m_askedToJoin = true;
    Client().JoinRoom(m_room);
}

void BotSeat::OnJoinRoomFailed(short, const std::string& message) {
    Finish(fmt::format("did not get into room '{}' ({})", m_room, message), false);
}

void BotSeat::OnJoinedRoom() {
    m_actor = Client().LocalActor();
    if (m_state == State::Joining) m_state = State::InRoom;
    else if (m_state == State::Leaving) Client().LeaveRoom();  // dismissed while on its way in
}

void BotSeat::OnLeftRoom() { Finish(fmt::format("left room '{}'", m_room), true); }

void BotSeat::OnDisconnected(Engine::DisconnectCause cause) {
    if (m_state == State::Done) return;
    Finish(fmt::format("lost its connection ({})", Engine::DisconnectCauseName(cause)), false);
}

void BotSeat::Leave() {
    if (m_state == State::Done || m_state == State::Leaving) return;
    bool inRoom = m_state == State::InRoom;
    m_state = State::Leaving;
    if (!inRoom) {
        // Not in yet: a join under way is answered by a leave once it lands (OnJoinedRoom).
        if (!m_askedToJoin) Finish(fmt::format("was dismissed before it asked for room '{}'", m_room), true);
        return;
    }
    Engine::Runtime::Scope scope(*m_runtime);
    Client().LeaveRoom();
}

void BotSeat::Shutdown() {
    if (!m_runtime || m_runtime->IsQuitRequested()) return;
    if (m_state != State::Done) Finish("shut down with the game", true);
    m_runtime->Quit();
}

void BotSeat::Finish(std::string outcome, bool well) {
    if (m_state == State::Done) return;
    m_state = State::Done;
    m_outcome = std::move(outcome);
    m_endedWell = well;
}
