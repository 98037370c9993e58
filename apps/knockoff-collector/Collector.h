#pragma once
// knockoff-collector's server: takes product-analytics uploads in the HTTP V2 shape
// ({"api_key", "events": [...], "options"}) on POST /2/httpapi and answers as the service does:
//   200  the batch is taken; events whose insert_id the device sent within 7 days are dropped
//   400  a wrong path or method, a malformed batch ("missing_field"), a missing or wrong key
//        ("Invalid API key"), or invalid events named by position ("events_with_invalid_fields":
//        {"time": [3]}, "events_with_missing_fields"); then none of the batch is taken. Ids
//        shorter than 5 characters or of the refused kind ("anonymous", an all-zero UUID ...)
//        are invalid, and so is a time that is not in milliseconds since the epoch
//   413  more than 2,000 events, or a body over the size limit (answered before it is read)
//   429  with --enforce-rate, a device over 30 events a second: none of the batch is taken
//        ("eps_threshold", "throttled_devices", "throttled_users", "throttled_events")
//   429 or 503 at random with --fail-rate, and every answer --slow-ms late, on purpose
// Taken events are appended as JSON lines to the output file (or standard output). The
// insert_ids already in an existing output file count as seen, so a restarted collector
// still drops what it took before.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "apps/knockoff-collector/HttpListener.h"
#include "apps/knockoff-collector/SeenInsertIds.h"

namespace Collector {

inline constexpr const char* UPLOAD_PATH = "/2/httpapi";

struct Options {
    std::string bind = "127.0.0.1";
    int port = 8125;                  // 0: any free port
    std::string out;                  // empty: standard output
    size_t maxBodyBytes = 1024 * 1024;
    int maxEventsPerBatch = 2000;
    double failRate = 0;              // share of requests answered 429 or 503 without taking anything
    int slowMs = 0;                   // delay before every answer
    std::string apiKey;               // empty: any key that is not empty is taken
    bool enforceRate = false;         // answer 429 to a device over the rate
    double eventsPerSecond = 30;      // per device, with enforceRate
    double dedupeWindowSeconds = 7 * 24 * 3600;
    size_t maxSeenIds = 200000;       // insert_ids remembered at most, the oldest forgotten first
    HttpLimits limits;                // time limits and connection slots (maxBodyBytes above wins)
    std::optional<unsigned> seed;     // of --fail-rate's randomness
    bool quiet = false;               // no status line per request
    std::function<int64_t()> nowMs;   // the clock of dedupe and rate; the system clock when empty
};

struct Stats {
    int64_t requests = 0;
    int64_t accepted = 0;    // events written out
    int64_t duplicates = 0;  // events dropped because their insert_id was seen
    int64_t malformed = 0;   // 400 answers
    int64_t tooLarge = 0;    // 413 answers
    int64_t throttled = 0;   // 429 answers for a device over the rate
    int64_t failed = 0;      // 429 and 503 answers on purpose
    HttpCounters connections;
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
    struct Bucket {
        double tokens = 0;
        int64_t atMs = 0;
    };

    HttpReply Handle(const HttpRequest& request);
    HttpReply Upload(const std::string& body, size_t bodySize);
    HttpReply Refuse(int status, const nlohmann::ordered_json& body, int64_t Stats::*counter);
    std::optional<HttpReply> Throttle(const nlohmann::ordered_json& events, int64_t nowMs);
    int64_t NowMs() const;
    void LoadSeen();
    void Status(const std::string& line);

    Options m_options;
    std::unique_ptr<HttpListener> m_listener;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_served{false};  // Serve() has returned

    mutable std::mutex m_mutex;  // everything below
    std::FILE* m_out = nullptr;
    bool m_ownsOut = false;
    SeenInsertIds m_seen;
    std::unordered_map<std::string, Bucket> m_buckets;  // per device, with enforceRate
    std::mt19937 m_random;
    Stats m_stats;
};

}  // namespace Collector
