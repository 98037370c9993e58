// The room server's socket holds a burst of input that arrives while its loop is busy elsewhere:
// datagrams sent to it while it does not read must all be waiting when it reads again, not
// dropped at the socket (counted by the kernel in /proc/net/udp).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/EnetTransport.h"

namespace Engine::NetTest {
namespace {

// The kernel's drop count for the loopback UDP socket bound to PORT; -1 when it is not listed.
long SocketDrops(uint16_t port) {
    std::ifstream udp("/proc/net/udp");
    std::string line;
    std::getline(udp, line);
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", unsigned(port));
    while (std::getline(udp, line)) {
        std::istringstream fields(line);
        std::string slot, local, field, last;
        fields >> slot >> local;
        if (local != wanted) continue;
        while (fields >> field) last = field;
        return std::stol(last);
    }
    return -1;
}

// Sends COUNT datagrams of SIZE bytes to PORT on loopback; how many the kernel took.
int Blast(uint16_t port, int count, size_t size) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<char> payload(size, 'x');
    int sent = 0;
    for (int i = 0; i < count; ++i)
        if (::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            ssize_t(size))
            ++sent;
    ::close(fd);
    return sent;
}

struct BurstCase {
    const char* name;
    int datagrams;
    size_t bytes;
};

TEST(ServerReceiveBuffer, BurstWhileNotReadingIsQueuedNotDropped) {
    // A loaded server sends for tens of milliseconds at a time; the second case is what 700
    // rooms send it in about a fifth of a second, the size of the largest state messages.
    const BurstCase cases[] = {{"small datagrams", 20000, 200}, {"large datagrams", 14000, 1200}};
    for (const BurstCase& burst : cases) {
        SCOPED_TRACE(burst.name);
        EnetServerTransport server;
        EnetServerOptions options;
        options.port = 0;
        ASSERT_TRUE(server.Open(options)) << server.Error();
        if (server.ReceiveBufferBytes() < options.receiveBufferBytes)
            GTEST_SKIP() << "this process may not raise its socket buffer past net.core.rmem_max ("
                         << server.ReceiveBufferBytes() << " bytes granted)";
        long before = SocketDrops(server.Port());
        ASSERT_GE(before, 0);
        ASSERT_EQ(Blast(server.Port(), burst.datagrams, burst.bytes), burst.datagrams);
        EXPECT_EQ(SocketDrops(server.Port()) - before, 0);
    }
}

}  // namespace
}  // namespace Engine::NetTest
