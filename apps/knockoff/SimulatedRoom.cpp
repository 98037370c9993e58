#include "apps/knockoff/SimulatedRoom.h"

#include <memory>
#include <random>

#include "platform/net/RoomClient.h"
#include "platform/runtime/Runtime.h"

SimulatedRoom::SimulatedRoom(Engine::Runtime& runtime) : m_runtime(runtime) {
    // The server's lines would interleave with the game's; its errors still show.
    m_serverLog.SetMinimumConsoleLevel(Engine::LogLevel::Error);
    Engine::ServerConfig config;
    // Batching decides by the server's measured load, which differs from one run to the next.
    config.stateBatching = Engine::StateBatching::Never;
    m_server = std::make_unique<Engine::RoomServer>(m_transport, m_serverLog, config, m_clock.Source());
    // Room names are in the events, which a seed repeats: nobody else reaches this server anyway.
    m_server->SetRandomSource([random = std::make_shared<std::mt19937_64>(1)] { return (*random)(); });
}

SimulatedRoom::~SimulatedRoom() = default;

void SimulatedRoom::Start() {
    Engine::ManualClock clock = m_clock;
    m_runtime.SetRealClock([clock] { return clock.Now(); });
    Engine::NetSettings settings;
    settings.kind = Engine::NetSettings::Kind::Memory;
    settings.network = m_network;
    m_runtime.Static<Engine::RoomClient>().SetSettings(settings);
}

void SimulatedRoom::Frame() {
    m_clock.Advance(FRAME_SECONDS);
    m_server->Service();
    m_runtime.Step(FRAME_SECONDS);
    m_server->Service();
}
