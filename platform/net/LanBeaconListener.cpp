#include "platform/net/LanBeaconListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/runtime/Log.h"

namespace Engine {

LanBeaconListener::~LanBeaconListener() { Close(); }

bool LanBeaconListener::Open() {
    if (m_socket >= 0) return true;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(m_port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    // Every game on this machine hears the beacons: the port is shared, and broadcasts reach
    // every socket bound to it.
    bool ok = m_socket >= 0 && setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
              setsockopt(m_socket, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
              bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (ok) return true;
    if (!m_warnedOpen)
        m_log.Warning(fmt::format("LAN games: cannot listen on UDP port {} ({}); games on the network are not listed",
                                  m_port, std::strerror(errno)));
    m_warnedOpen = true;
    Close();
    return false;
}

void LanBeaconListener::Close() {
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
}

void LanBeaconListener::Poll(double now) {
    if (m_socket >= 0) {
        char buffer[LanBeacon::MAX_BEACON_BYTES + 1];
        // Bounded: a flood cannot keep the frame here.
        for (int i = 0; i < 256; ++i) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            ssize_t got = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0) break;
            char address[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
            Receive(std::string_view(buffer, size_t(got)), address, now);
        }
    }
    std::erase_if(m_games, [now](const LanGame& g) { return now - g.heardAt > FORGET_AFTER; });
    std::erase_if(m_senders, [now](const Sender& s) { return now - s.windowStart > FORGET_AFTER; });
    if (m_heldWarnings > 0 && now - m_warningWindow >= WARNING_INTERVAL) {
        m_log.Warning(fmt::format("LAN games: {} more beacons ignored in the last {:g} s", m_heldWarnings, WARNING_INTERVAL));
        m_heldWarnings = 0;
        m_warningWindow = now;
        m_warnings = 0;
    }
}

void LanBeaconListener::Receive(std::string_view bytes, const std::string& address, double now) {
    if (Flooding(address, now)) return Ignore(address, "more than a few beacons a second", now);
    std::string why;
    std::optional<BeaconInfo> info = LanBeacon::Decode(bytes, why);
    if (!info) return Ignore(address, why, now);
    auto same = [&](const LanGame& g) { return g.address == address && g.info.port == info->port; };
    auto found = std::find_if(m_games.begin(), m_games.end(), same);
    if (found != m_games.end()) {
        found->info = std::move(*info);
        found->heardAt = now;
        return;
    }
    if (m_games.size() >= MAX_GAMES) return Ignore(address, fmt::format("more than {} games on the network", MAX_GAMES), now);
    m_games.push_back({address, std::move(*info), now});
}

bool LanBeaconListener::Flooding(const std::string& address, double now) {
    auto it = std::find_if(m_senders.begin(), m_senders.end(), [&](const Sender& s) { return s.address == address; });
    if (it == m_senders.end()) {
        if (m_senders.size() >= MAX_GAMES * 2) return true;
        m_senders.push_back({address, now, 0});
        it = m_senders.end() - 1;
    }
    if (now - it->windowStart >= 1.0) {
        it->windowStart = now;
        it->count = 0;
    }
    return ++it->count > BEACONS_PER_SECOND;
}

void LanBeaconListener::Ignore(const std::string& address, const std::string& why, double now) {
    ++m_ignored;
    if (now - m_warningWindow >= WARNING_INTERVAL) {
        if (m_heldWarnings > 0)
            m_log.Warning(fmt::format("LAN games: {} more beacons ignored in the last {:g} s", m_heldWarnings, WARNING_INTERVAL));
        m_warningWindow = now;
        m_warnings = 0;
        m_heldWarnings = 0;
    }
    if (m_warnings < WARNINGS_PER_INTERVAL) {
        ++m_warnings;
        m_log.Warning(fmt::format("LAN games: beacon from {} ignored: {}", address, why));
    } else {
        ++m_heldWarnings;
    }
}

}  // namespace Engine
