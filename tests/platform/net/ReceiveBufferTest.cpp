// The room server's socket holds a burst of input that arrives while its loop is busy elsewhere:
// datagrams sent to it while it does not read must all be waiting when it reads again, not
// dropped at the socket (counted by the kernel in /proc/net/udp).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/net/EnetTransport.h"
#include "tests/support/SocketDrops.h"

namespace Engine::NetTest {
namespace {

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
        long before = ::Testing::SocketDrops(server.Port());
        ASSERT_GE(before, 0);
        ASSERT_EQ(Blast(server.Port(), burst.datagrams, burst.bytes), burst.datagrams);
        EXPECT_EQ(::Testing::SocketDrops(server.Port()) - before, 0);
    }
}

}  // namespace
}  // namespace Engine::NetTest
