#pragma once
// Moves upload records from the frame thread into the outbox. A commit costs the frame more
// than an event's budget (about 15 µs against 5), so the frame thread only hands the record
// over (a buffer swap under a lock) and this writer's thread commits whatever has gathered, in
// one transaction, at once. A record is durable a commit after it was handed over; Handed()
// and WaitStored() say how far that is.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Engine {

class AnalyticsOutbox;

class OutboxWriter {
public:
    // ON_STORED runs on the writer's thread after each commit; ON_DROPPED with the number of
    // records the outbox's bound pushed out. At most MAX_WAITING records wait for a commit (a
    // disk that stalls must not fill the memory): past that the oldest waiting are dropped too.
    OutboxWriter(AnalyticsOutbox& outbox, size_t maxWaiting, std::function<void()> onStored,
                 std::function<void(int64_t)> onDropped);
    ~OutboxWriter();  // Stop()
    OutboxWriter(const OutboxWriter&) = delete;
    OutboxWriter& operator=(const OutboxWriter&) = delete;

    // Takes RECORD's text; RECORD is left holding an empty buffer (a spare one, so a steady flow
    // of records allocates nothing). After Stop() the record is committed before this returns.
    void Hand(std::string& record);

    // Records handed over so far, and of those committed to the outbox (or dropped by its bound).
    uint64_t Handed() const { return m_handed.load(); }
    uint64_t Stored() const { return m_stored.load(); }
    // Waits until the first UP_TO handed records are committed; false at the deadline.
    bool WaitStored(uint64_t upTo, std::chrono::steady_clock::time_point deadline);

    // Commits what is left and ends the thread.
    void Stop();

private:
    void Run();

    AnalyticsOutbox& m_outbox;
    size_t m_maxWaiting;
    std::function<void()> m_onStored;
    std::function<void(int64_t)> m_onDropped;

    std::mutex m_mutex;
    std::condition_variable m_wake;     // the writer: records are waiting, or stop
    std::condition_variable m_storedCv; // waiters of WaitStored
    std::vector<std::string> m_waiting;
    std::vector<std::string> m_spare;
    bool m_stopping = false;
    bool m_stopped = false;
    std::atomic<uint64_t> m_handed{0};
    std::atomic<uint64_t> m_stored{0};
    std::thread m_thread;
};

}  // namespace Engine
