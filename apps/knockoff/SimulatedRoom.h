#pragma once
// A run on simulated time (--simulated): the room server lives in this process on the in-memory
// network, and the game's runtime, its bots (stepped inside its frames, BotSeats) and the server
// all advance together, one frame of a manual clock at a time, as fast as the CPU allows. Nothing
// reads the wall clock or a socket, so one seed plays the same match every time.

#include <memory>

#include "platform/net/MemoryTransport.h"
#include "platform/net/NetClock.h"
#include "platform/net/RoomServer.h"
#include "platform/runtime/Log.h"

namespace Engine {
class Runtime;
}

class SimulatedRoom {
public:
    // The length of one simulated frame, seconds (the window's pace).
    static constexpr float FRAME_SECONDS = 1.0f / 60.0f;

    explicit SimulatedRoom(Engine::Runtime& runtime);
    ~SimulatedRoom();

    // Puts the runtime's real clock on the simulated one and points its room client at the
    // in-process server (the bots it asks for reach the same server through its settings).
    void Start();
    // One frame for everybody: the server, the runtime with its bots, the server again.
    void Frame();
    // Simulated seconds since the start.
    double Now() const { return m_clock.Now(); }

private:
    Engine::Runtime& m_runtime;
    Engine::ManualClock m_clock;
    std::shared_ptr<Engine::MemoryNetwork> m_network = Engine::MemoryNetwork::Create();
    Engine::Logger m_serverLog;
    Engine::MemoryServerTransport m_transport{m_network};
    std::unique_ptr<Engine::RoomServer> m_server;
};
