#pragma once
// A port on loopback that nothing holds at the moment of asking, for a child that must be told its
// port up front (its public address names it). Another process may take it before the child binds,
// so a caller that can retry does.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace Testing {

// TYPE: SOCK_DGRAM for a UDP port, SOCK_STREAM for a TCP one; 0 when none could be had.
inline uint16_t FreePort(int type) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

inline uint16_t FreeUdpPort() { return FreePort(SOCK_DGRAM); }
inline uint16_t FreeTcpPort() { return FreePort(SOCK_STREAM); }

}  // namespace Testing
