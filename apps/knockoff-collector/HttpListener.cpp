#include "apps/knockoff-collector/HttpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace Collector {

namespace {

HttpListener::Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<HttpListener::Clock::duration>(std::chrono::duration<double>(s));
}

void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

std::string Lower(std::string text) {
    for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

}  // namespace

HttpListener::HttpListener(HttpLimits limits, Handler handler) : m_limits(limits), m_handler(std::move(handler)) {}

HttpListener::~HttpListener() {
    for (auto it = m_connections.begin(); it != m_connections.end();) Close(it++);
    if (m_listen >= 0) ::close(m_listen);
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

bool HttpListener::Bind(const std::string& address, int port, std::string& error) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0 || !found) {
            error = fmt::format("'{}' is not an IPv4 address or a host name", address);
            return false;
        }
        where.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(m_listen, 1024) != 0) {
        error = fmt::format("cannot listen on {}:{}: {}", address, port, std::strerror(errno));
        return false;
    }
    socklen_t length = sizeof where;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&where), &length);
    m_port = ntohs(where.sin_port);
    NonBlocking(m_listen);
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = fmt::format("cannot make a pipe: {}", std::strerror(errno));
        return false;
    }
    return true;
}

void HttpListener::Stop() {
    m_stopping = true;
    if (m_wake[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    }
}

HttpCounters HttpListener::Counters() const {
    return {m_accepted.load(), m_timedOut.load(), m_turnedAway.load(), m_badRequests.load()};
}

HttpListener::Clock::time_point HttpListener::Deadline(const Connection& c) const {
    switch (c.phase) {
        case Phase::Idle: return c.idleSince + Seconds(m_limits.keepAliveSeconds);
        case Phase::Head:
            return std::min(c.requestStart + Seconds(m_limits.headerSeconds), c.requestStart + Seconds(m_limits.requestSeconds));
        case Phase::Body:
            return std::min(c.bodyStart + Seconds(m_limits.bodySeconds), c.requestStart + Seconds(m_limits.requestSeconds));
        case Phase::Answer:
            return std::max(c.writeAt, c.requestStart + Seconds(m_limits.requestSeconds));
    }
    return Clock::time_point::max();
}

void HttpListener::Close(Connections::iterator it) {
    ::close(it->fd);
    m_connections.erase(it);
}

void HttpListener::Accept() {
    for (;;) {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ++m_accepted;
        if (int(m_connections.size()) >= m_limits.maxConnections) {
            // The connection idle the longest makes room; with none idle the newcomer goes.
            auto oldest = m_connections.end();
            for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
                if (it->phase == Phase::Idle && (oldest == m_connections.end() || it->idleSince < oldest->idleSince))
                    oldest = it;
            ++m_turnedAway;
            if (oldest == m_connections.end()) {
                ::close(fd);
                continue;
            }
            Close(oldest);
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        Connection& c = m_connections.emplace_back();
        c.fd = fd;
        c.idleSince = Clock::now();
    }
}

bool HttpListener::Read(Connection& c) {
    char buffer[16384];
    for (;;) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (c.phase == Phase::Idle) {
                c.phase = Phase::Head;
                c.requestStart = Clock::now();
            }
            c.in.append(buffer, size_t(n));
            // Bytes past what the phase needs wait in the kernel, not here.
            if (c.phase == Phase::Head && c.in.size() > m_limits.maxHeadBytes) return true;
            if (c.phase == Phase::Body && c.in.size() >= c.headLength + c.request.declaredLength) return true;
            continue;
        }
        if (n == 0) return false;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

bool HttpListener::ParseHead(Connection& c) {
    size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos || end + 4 > m_limits.maxHeadBytes) return false;
    c.headLength = end + 4;
    std::string head = c.in.substr(0, end);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t a = requestLine.find(' '), b = requestLine.rfind(' ');
    if (a == std::string::npos || b <= a) return false;
    c.request = HttpRequest{};
    c.request.method = requestLine.substr(0, a);
    c.request.path = requestLine.substr(a + 1, b - a - 1);
    std::string version = requestLine.substr(b + 1);
    if (version.rfind("HTTP/1.", 0) != 0) return false;
    c.closeAfter = version == "HTTP/1.0";
    c.expectContinue = false;
    bool hasLength = false;
    size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        size_t next = head.find("\r\n", at);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(at, next - at);
        at = next + 2;
        size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        std::string name = Lower(Trim(line.substr(0, colon)));
        std::string value = Trim(line.substr(colon + 1));
        if (name == "content-length") {
            if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            c.request.declaredLength = size_t(std::stoull(value));
            hasLength = true;
        } else if (name == "transfer-encoding") {
            return false;  // the services' clients send a length; chunked bodies are not taken
        } else if (name == "expect") {
            c.expectContinue = Lower(value) == "100-continue";
        } else if (name == "connection") {
            std::string v = Lower(value);
            if (v == "close") c.closeAfter = true;
            if (v == "keep-alive") c.closeAfter = false;
        }
    }
    if (!hasLength) c.request.declaredLength = 0;
    return true;
}

void HttpListener::Answer(Connection& c, const HttpReply& reply) {
    c.phase = Phase::Answer;
    c.out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n{}\r\n", reply.status,
                        Reason(reply.status), reply.body.size(), c.closeAfter ? "Connection: close\r\n" : "");
    c.out += reply.body;
    c.written = 0;
    c.writeAt = Clock::now() + std::chrono::milliseconds(std::max(0, reply.delayMs));
}

bool HttpListener::Write(Connection& c) {
    while (c.written < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
        if (n > 0) {
            c.written += size_t(n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
    if (c.closeAfter) return false;
    c.out.clear();
    c.phase = Phase::Idle;
    c.idleSince = Clock::now();
    return true;
}

bool HttpListener::Advance(Connection& c) {
    for (;;) {
        if (c.phase == Phase::Answer) {
            if (Clock::now() < c.writeAt) return true;
            if (!Write(c)) return false;
            if (c.phase == Phase::Answer) return true;  // the rest when the socket takes it
            if (c.in.empty()) return true;
            c.phase = Phase::Head;  // a pipelined request already waits
            c.requestStart = Clock::now();
        }
        if (c.phase == Phase::Idle) return true;
        if (c.phase == Phase::Head) {
            if (c.in.find("\r\n\r\n") == std::string::npos) {
                if (c.in.size() <= m_limits.maxHeadBytes) return true;
                ++m_badRequests;
                return false;
            }
            if (!ParseHead(c)) {
                ++m_badRequests;
                return false;
            }
            c.bodyStart = Clock::now();
            if (c.request.declaredLength > m_limits.maxBodyBytes) {
                c.request.bodyTooLarge = true;
                c.closeAfter = true;  // the unread body must not be taken for the next request
                c.in.clear();
                Answer(c, m_handler(c.request));
                continue;
            }
            c.phase = Phase::Body;
            // A client that waits to be asked for its body is asked at once.
            if (c.expectContinue && c.in.size() < c.headLength + c.request.declaredLength) {
                static constexpr char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] ssize_t n = ::send(c.fd, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL);
            }
        }
        if (c.phase == Phase::Body) {
            if (c.in.size() < c.headLength + c.request.declaredLength) return true;
            c.request.body = c.in.substr(c.headLength, c.request.declaredLength);
            c.in.erase(0, c.headLength + c.request.declaredLength);
            Answer(c, m_handler(c.request));
        }
    }
}

void HttpListener::Run() {
    m_running = true;
    std::vector<pollfd> fds;
    std::vector<Connections::iterator> polled;
    while (!m_stopping) {
        Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::seconds(1);
        fds.clear();
        polled.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
            short events = 0;
            if (it->phase == Phase::Answer) {
                if (now >= it->writeAt) events = POLLOUT;
                next = std::min(next, it->writeAt);
            } else if (!(it->phase == Phase::Head && it->in.size() > m_limits.maxHeadBytes)) {
                events = POLLIN;
            }
            next = std::min(next, Deadline(*it));
            fds.push_back({it->fd, events, 0});
            polled.push_back(it);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        int ready = ::poll(fds.data(), nfds_t(fds.size()), int(std::clamp<int64_t>(wait, 0, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (m_stopping) break;
        now = Clock::now();
        for (size_t i = 0; i < polled.size(); ++i) {
            auto it = polled[i];
            Connection& c = *it;
            short revents = fds[i + 2].revents;
            bool keep = true;
            if (revents & (POLLIN | POLLHUP | POLLERR)) keep = Read(c);
            // A peer that closed its side after sending a whole request still gets its answer.
            if (keep || !c.in.empty()) keep = Advance(c) && keep;
            else keep = false;
            if (keep && Clock::now() > Deadline(c)) {
                ++m_timedOut;
                keep = false;
            }
            if (!keep) Close(it);
        }
        // After the polled connections are done with: making room closes one, and `polled`
        // holds iterators into the list.
        if (fds[1].revents & POLLIN) Accept();
    }
    m_running = false;
}

}  // namespace Collector
