#pragma once
// The games heard on the local network, for the menu's list, and the way to join one: the
// program that chose the room server sets `join` (it moves the room client to that server and
// into the announced room). A runtime static; listening starts with the first menu.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/LanBeaconListener.h"

namespace Engine {
class Runtime;
}

class LanGames {
public:
    explicit LanGames(Engine::Runtime& runtime);
    ~LanGames();

    // Reads the beacons that arrived; reports each game heard anew as a "lan_game_heard" event.
    void Poll();
    const std::vector<Engine::LanGame>& Games() const { return m_listed; }
    // "Mika's battle royale — 2 / 5".
    static std::string Line(const Engine::LanGame& game);
    // Joins the listed game; false when there is none at that place or no way to join.
    bool Join(size_t index);

    std::function<void(const std::string& host, uint16_t port, const std::string& room)> join;
    // Opens this game's own room server to the network (announced there) or back to this
    // machine only; why not, when it cannot (empty: done). Unset: the menu's toggle does nothing.
    std::function<std::string(bool open)> openToNetwork;
    std::function<bool()> isOpenToNetwork;
    // Whether a beacon is this game's own (its server heard back on this machine): not listed.
    std::function<bool(const std::string& address, uint16_t port)> isOwnGame;
    bool joinFirstHeard = false;  // the command line's --join-lan: the first game heard is joined
    uint16_t port;                // the beacons' (tests take another)

private:
    Engine::Runtime& m_runtime;
    std::unique_ptr<Engine::LanBeaconListener> m_listener;
    std::vector<std::string> m_reported;  // address:port of the games reported as heard
    std::vector<Engine::LanGame> m_listed;  // what was heard, less this game's own
};
