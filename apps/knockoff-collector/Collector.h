#pragma once
// knockoff-collector's server: takes product-analytics uploads in the HTTP V2 shape
// ({"api_key", "events": [...]}) on POST /2/httpapi and answers as the services do:
//   200  the batch is taken; events whose insert_id was seen before are dropped as duplicates
//   400  a malformed batch, with the reason; invalid events are named by position
//        ("events_with_invalid_fields": {"time": [3]}), and then none of the batch is taken
//   413  a body over the size limit
//   429 or 503 at random with --fail-rate, and every answer --slow-ms late, on purpose
// Taken events are appended as JSON lines to the output file (or standard output). The
// insert_ids already in an existing output file count as seen, so a restarted collector
// still drops what it took before.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Collector {

inline constexpr const char* UPLOAD_PATH = "/2/httpapi";

struct Options {
    std::string bind = "127.0.0.1";
    int port = 8125;                  // 0: any free port
    std::string out;                  // empty: standard output
    size_t maxBodyBytes = 1024 * 1024;
    double failRate = 0;              // share of requests answered 429 or 503 without taking anything
    int slowMs = 0;                   // delay before every answer
    std::string apiKey;               // empty: any key is taken
    std::optional<unsigned> seed;     // of --fail-rate's randomness
    bool quiet = false;               // no status line per request
};

struct Stats {
    int64_t requests = 0;
    int64_t accepted = 0;    // events written out
    int64_t duplicates = 0;  // events dropped because their insert_id was seen
    int64_t malformed = 0;   // 400 answers
    int64_t tooLarge = 0;    // 413 answers
    int64_t failed = 0;      // 429 and 503 answers on purpose
};

class Server {
public:
    explicit Server(Options options);
    ~Server();  // Stop()
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the output and binds the port; false with `error` set when either fails.
    bool Bind(std::string& error);
    // The bound port.
    int Port() const { return m_port; }
    std::string Url() const;
    // Serves until Stop() (blocking).
    void Serve();
    // Bind() and Serve() on a thread of its own; returns once the server runs.
    bool Start(std::string& error);
    void Stop();

    Stats GetStats() const;

private:
    void Handle(const httplib::Request& request, httplib::Response& response);
    void Answer(httplib::Response& response, int status, const nlohmann::ordered_json& body);
    void LoadSeen();
    void Status(const std::string& line);

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_served{false};  // Serve() has returned

    mutable std::mutex m_mutex;  // everything below
    std::FILE* m_out = nullptr;
    bool m_ownsOut = false;
    std::unordered_set<std::string> m_seen;
    std::mt19937 m_random;
    Stats m_stats;
};

}  // namespace Collector
