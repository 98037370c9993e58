#pragma once
// Hears the beacons of games on the local network (LanBeacon.h) and keeps the list of those
// heard within the last FORGET_AFTER seconds, one entry per server address and port. What does
// not read as a beacon of this protocol is dropped, and so is what comes faster than a few
// beacons a second from one sender, or from more senders than the list keeps; the warnings
// about them are capped (a few per interval, the rest summed up).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/LanBeacon.h"

namespace Engine {

class Logger;

struct LanGame {
    std::string address;  // where the beacon came from: the room server's host
    BeaconInfo info;
    double heardAt = 0;
};

class LanBeaconListener {
public:
    static constexpr double FORGET_AFTER = 3.0;           // s without a beacon
    static constexpr int BEACONS_PER_SECOND = 5;          // from one sender, beyond: a flood
    static constexpr size_t MAX_GAMES = 32;
    static constexpr int WARNINGS_PER_INTERVAL = 5;
    static constexpr double WARNING_INTERVAL = 10.0;      // s

    explicit LanBeaconListener(Logger& log, uint16_t port = LanBeacon::BEACON_PORT) : m_log(log), m_port(port) {}
    ~LanBeaconListener();
    LanBeaconListener(const LanBeaconListener&) = delete;
    LanBeaconListener& operator=(const LanBeaconListener&) = delete;

    // Binds the beacon port (shared with other games on this machine). False (logged once) when
    // it cannot.
    bool Open();
    bool IsOpen() const { return m_socket >= 0; }
    void Close();
    // Reads what arrived; `now` in seconds of any steady clock.
    void Poll(double now);
    // A datagram as if it had arrived from `address` (the socket's path, and tests).
    void Receive(std::string_view bytes, const std::string& address, double now);
    // Heard within FORGET_AFTER seconds of the last Poll, in order of first hearing.
    const std::vector<LanGame>& Games() const { return m_games; }
    uint64_t Ignored() const { return m_ignored; }

private:
    struct Sender {
        std::string address;
        double windowStart = 0;
        int count = 0;
    };
    void Ignore(const std::string& address, const std::string& why, double now);
    bool Flooding(const std::string& address, double now);

    Logger& m_log;
    uint16_t m_port;
    int m_socket = -1;
    bool m_warnedOpen = false;
    std::vector<LanGame> m_games;
    std::vector<Sender> m_senders;
    uint64_t m_ignored = 0;
    double m_warningWindow = -1e9;
    int m_warnings = 0;
    uint64_t m_heldWarnings = 0;
};

}  // namespace Engine
