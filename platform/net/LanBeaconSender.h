#pragma once
// Sends beacons (LanBeacon.h) to the broadcast address of every IPv4 interface that is up and
// broadcasts (loopback never: a game on loopback stays private). Asked to send when it is
// time; the owner decides how often (once a second).

#include <cstdint>
#include <string>

#include "platform/net/LanBeacon.h"

namespace Engine {

class Logger;

class LanBeaconSender {
public:
    explicit LanBeaconSender(Logger& log, uint16_t port = LanBeacon::BEACON_PORT) : m_log(log), m_port(port) {}
    ~LanBeaconSender();
    LanBeaconSender(const LanBeaconSender&) = delete;
    LanBeaconSender& operator=(const LanBeaconSender&) = delete;

    // False (logged once) when no socket could be made.
    bool Open();
    // How many interfaces it went out on.
    int Send(const BeaconInfo& info);

private:
    Logger& m_log;
    uint16_t m_port;
    int m_socket = -1;
    bool m_warnedNoInterface = false;
};

}  // namespace Engine
