#include "game/lobby/LanGames.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/runtime/EventLog.h"
#include "platform/runtime/Runtime.h"

LanGames::LanGames(Engine::Runtime& runtime) : port(Engine::LanBeacon::BEACON_PORT), m_runtime(runtime) {}

LanGames::~LanGames() = default;

void LanGames::Poll() {
    if (!m_listener) {
        m_listener = std::make_unique<Engine::LanBeaconListener>(m_runtime.Log(), port);
        m_listener->Open();
    }
    m_listener->Poll(m_runtime.RealNow());
    m_listed.clear();
    for (const Engine::LanGame& game : m_listener->Games())
        if (!isOwnGame || !isOwnGame(game.address, game.info.port)) m_listed.push_back(game);
    for (const Engine::LanGame& game : m_listed) {
        std::string key = fmt::format("{}:{}", game.address, game.info.port);
        if (std::find(m_reported.begin(), m_reported.end(), key) != m_reported.end()) continue;
        m_reported.push_back(key);
        m_runtime.Log().Info(fmt::format("LAN game heard: {} at {}", Line(game), key));
        if (auto* log = m_runtime.FindStatic<Engine::EventLog>(); log && log->IsOpen())
            log->Emit("lan_game_heard", {{"name", game.info.name},
                                         {"address", game.address},
                                         {"port", game.info.port},
                                         {"room", game.info.room},
                                         {"players", game.info.players},
                                         {"capacity", game.info.capacity}});
    }
    // Forgotten games may be reported again when heard again.
    std::erase_if(m_reported, [&](const std::string& key) {
        return std::none_of(m_listed.begin(), m_listed.end(), [&](const Engine::LanGame& g) {
            return fmt::format("{}:{}", g.address, g.info.port) == key;
        });
    });
    if (joinFirstHeard && !Games().empty() && Join(0)) joinFirstHeard = false;
}

std::string LanGames::Line(const Engine::LanGame& game) {
    if (game.info.capacity == 0) return fmt::format("{} \u2014 {} playing", game.info.name, game.info.players);
    return fmt::format("{} \u2014 {} / {}", game.info.name, game.info.players, game.info.capacity);
}

bool LanGames::Join(size_t index) {
    if (index >= Games().size() || !join) return false;
    Engine::LanGame game = Games()[index];
    m_runtime.Log().Info(fmt::format("Joining {} at {}:{}", Line(game), game.address, game.info.port));
    join(game.address, game.info.port, game.info.room);
    return true;
}
