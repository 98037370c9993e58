#pragma once
// The collector's HTTP/1.1 front: one thread polls every connection, so connections that send
// slowly or not at all cost a slot each, not a thread, and each phase of a request has its own
// time limit:
//
//   idle --first byte--> head --blank line--> body --last byte--> answer --written--> idle
//     keepAliveSeconds     headerSeconds        bodySeconds        (requestSeconds for all
//                                                                   of head, body and answer)
//
// A connection past its limit is closed without an answer. A body declared larger than the
// limit is answered (by the handler, told so) before any of it is read, and the connection then
// closed. Past maxConnections the idle connection waiting longest is closed for a new one; when
// none is idle the new one is closed at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace Collector {

struct HttpLimits {
    double headerSeconds = 5;      // from a request's first byte to the end of its head
    double bodySeconds = 10;       // from the end of the head to the body's last byte
    double requestSeconds = 20;    // from the first byte to the answer written
    double keepAliveSeconds = 5;   // a connection that waits longer between requests is closed
    size_t maxHeadBytes = 8192;    // request line and headers
    size_t maxBodyBytes = 1024 * 1024;
    int maxConnections = 512;
};

struct HttpRequest {
    std::string method;
    std::string path;
    std::string body;
    size_t declaredLength = 0;
    bool bodyTooLarge = false;  // declared over the limit: the body was not read
};

struct HttpReply {
    int status = 200;
    std::string body;
    int delayMs = 0;  // written this much later (the loop serves the others meanwhile)
};

struct HttpCounters {
    int64_t connections = 0;      // accepted
    int64_t timedOut = 0;         // closed by a time limit
    int64_t turnedAway = 0;       // closed at once or pushed out for a new one: no slot
    int64_t badRequests = 0;      // heads that could not be read
};

class HttpListener {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    using Clock = std::chrono::steady_clock;

    HttpListener(HttpLimits limits, Handler handler);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Binds ADDRESS:PORT (0: any free port); false with ERROR set.
    bool Bind(const std::string& address, int port, std::string& error);
    int Port() const { return m_port; }
    // Serves until Stop() (from any thread).
    void Run();
    void Stop();
    bool IsRunning() const { return m_running; }
    HttpCounters Counters() const;

private:
    enum class Phase { Idle, Head, Body, Answer };
    struct Connection {
        int fd = -1;
        Phase phase = Phase::Idle;
        std::string in;
        std::string out;
        size_t written = 0;
        size_t headLength = 0;
        HttpRequest request;
        bool closeAfter = false;
        bool expectContinue = false;
        Clock::time_point idleSince;
        Clock::time_point requestStart;
        Clock::time_point bodyStart;
        Clock::time_point writeAt;
    };
    using Connections = std::list<Connection>;

    void Accept();
    bool Read(Connection& c);    // false: close it
    bool Advance(Connection& c); // parses and answers what the buffer holds; false: close it
    bool ParseHead(Connection& c);
    void Answer(Connection& c, const HttpReply& reply);
    bool Write(Connection& c);
    Clock::time_point Deadline(const Connection& c) const;
    void Close(Connections::iterator it);

    HttpLimits m_limits;
    Handler m_handler;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    Connections m_connections;
    std::atomic<int64_t> m_accepted{0}, m_timedOut{0}, m_turnedAway{0}, m_badRequests{0};
};

}  // namespace Collector
