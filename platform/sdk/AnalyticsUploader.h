#pragma once
// Sends the outbox to the endpoint, one request at a time, on a thread of its own:
//
//   waiting --(a full batch, the flush interval, a request, quitting)--> POST the oldest records
//     200        the endpoint has them (its answer says so): delete them from the outbox; a 200
//                that is not the endpoint's answer keeps them, as a failure
//     400        "Invalid API key": no more uploads this run, the outbox stays; records the answer
//                names as invalid or silenced (by position or by device) are dropped, the rest
//                sent again at once; an answer that names none is a problem of the request:
//                wait and retry
//     413        halve the batch and send again at once (a single record too large is dropped)
//     429        the device is throttled: wait 30 s (or what Retry-After says), keep everything
//     5xx,       keep everything and wait: 1 s, doubling per failure up to 5 min, with jitter
//     no answer
//
// No key, no uploads: the records wait in the outbox. Requests are paced to the endpoint's rate
// per device (30 events a second): after an answer, the next request waits until the events
// just sent are within the rate, and a request holds no more events than a second's worth.
//
// Records leave the outbox only once the endpoint accepted them (or refused them for good), so
// a kill at any moment may send a record twice (its insert_id lets the endpoint drop the second
// copy) but never loses one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/HttpEndpoint.h"
#include "platform/sdk/HttpUploadConfig.h"

namespace httplib {
class Client;
}

namespace Engine {

class Logger;

class AnalyticsUploader {
public:
    using Clock = std::chrono::steady_clock;

    struct Stats {
        int64_t requests = 0;   // requests sent (answered or not)
        int64_t delivered = 0;  // records the endpoint accepted
        int64_t refused = 0;    // records dropped because the endpoint refused them for good
        int64_t splits = 0;     // batches halved after a 413
        int64_t failures = 0;   // requests that will be retried after a wait
        int64_t throttled = 0;  // 429 answers
    };

    AnalyticsUploader(const HttpUploadConfig& config, HttpEndpoint endpoint, AnalyticsOutbox& outbox, Logger& log);
    ~AnalyticsUploader();  // Stop()
    AnalyticsUploader(const AnalyticsUploader&) = delete;
    AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

    // Uploads begin once a key is known (it goes into every request, never into the outbox); an
    // empty key keeps them off, with one line.
    void SetApiKey(std::string key);
    // Send everything waiting as soon as the endpoint lets us (pause, an explicit upload).
    void RequestUpload();
    // The outbox has grown (from the writer's thread).
    void NotifyStored();

    // Quitting: one last attempt right away, whatever the retry wait, and sends for as long as
    // the deadline allows; then a request still in flight is cut off and the thread ends.
    // Whatever did not go stays in the outbox. True when the outbox was emptied.
    bool Finish(Clock::time_point deadline);
    void Stop();

    // Waits until the outbox is empty and no request is in flight; false at the deadline.
    bool WaitUntilDelivered(Clock::time_point deadline);
    Stats GetStats() const;

private:
    enum class Outcome { Sent, Again, Failed };

    void Run();
    bool ReadyLocked(Clock::time_point now, Clock::time_point& wakeAt);
    Outcome SendBatch();
    void Fail(const std::string& reason, int64_t waiting);
    void Pause(double seconds, const std::string& reason, int64_t waiting);
    size_t RequestLimitLocked() const;
    bool IdleLocked() const;

    HttpUploadConfig m_config;
    HttpEndpoint m_endpoint;
    AnalyticsOutbox& m_outbox;
    Logger& m_log;
    std::unique_ptr<httplib::Client> m_client;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;      // the uploader: something changed
    std::condition_variable m_progress;  // waiters: a request ended
    std::string m_apiKey;  // empty: no key known, no uploads
    bool m_keyRefused = false;   // the endpoint answered "Invalid API key": no more uploads
    bool m_toldNoKey = false;
    bool m_requested = false;
    bool m_finishing = false;
    bool m_stopping = false;
    bool m_inFlight = false;
    bool m_continuing = false;  // the last batch was refused in part or failed: it goes on
    Clock::time_point m_lastUpload;
    Clock::time_point m_retryAt;
    Clock::time_point m_pacedUntil;  // the events last sent are within the rate from then on
    int m_failuresInARow = 0;
    size_t m_limit;           // records per request now: the batch size, or less after a 413
    size_t m_limitUsed = 0;   // the limit of the request last sent
    Stats m_stats;
    std::mt19937 m_random;
    std::thread m_thread;
};

}  // namespace Engine
