#include "platform/net/LanBeaconSender.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/runtime/Log.h"

namespace Engine {

LanBeaconSender::~LanBeaconSender() {
    if (m_socket >= 0) close(m_socket);
}

bool LanBeaconSender::Open() {
    if (m_socket >= 0) return true;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    if (m_socket < 0 || setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        m_log.Warning(fmt::format("LAN beacon: cannot open a broadcast socket ({}); the game is not announced",
                                  std::strerror(errno)));
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
        return false;
    }
    return true;
}

int LanBeaconSender::Send(const BeaconInfo& info) {
    if (m_socket < 0 && !Open()) return 0;
    std::string bytes = LanBeacon::Encode(info);
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return 0;
    int sent = 0;
    for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_BROADCAST)) continue;
        // From the address and its mask: an address added without "brd" has no broadcast set.
        uint32_t address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        uint32_t mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = address | ~mask;
        if (sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) ++sent;
    }
    freeifaddrs(interfaces);
    if (sent == 0 && !m_warnedNoInterface) {
        m_warnedNoInterface = true;
        m_log.Warning("LAN beacon: no network interface that broadcasts is up; the game is not announced");
    }
    if (sent > 0) m_warnedNoInterface = false;
    return sent;
}

}  // namespace Engine
