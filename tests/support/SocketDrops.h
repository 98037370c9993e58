#pragma once
// The kernel's count of datagrams dropped at a UDP socket on loopback because its receive queue
// was full, as /proc/net/udp lists it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace Testing {

// The drops of the UDP socket bound to 127.0.0.1:PORT; -1 when no such socket is listed.
inline long SocketDrops(uint16_t port) {
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);  // header
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", unsigned(port));
    while (std::getline(udp, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local != wanted) continue;
        std::string field, last;
        while (fields >> field) last = field;  // the drop count is the line's last field
        return std::atol(last.c_str());
    }
    return -1;
}

}  // namespace Testing
