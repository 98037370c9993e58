#include "platform/sdk/OutboxWriter.h"

#include <algorithm>

#include "platform/sdk/AnalyticsOutbox.h"

namespace Engine {

namespace {
// A failed commit (disk full, a lock held too long) is tried again after this long.
constexpr std::chrono::milliseconds RETRY_AFTER_FAILURE{200};
constexpr size_t MAX_SPARE = 256;
}  // namespace

OutboxWriter::OutboxWriter(AnalyticsOutbox& outbox, size_t maxWaiting, std::function<void()> onStored,
                           std::function<void(int64_t)> onDropped)
    : m_outbox(outbox), m_maxWaiting(std::max<size_t>(1, maxWaiting)), m_onStored(std::move(onStored)),
      m_onDropped(std::move(onDropped)) {
    m_thread = std::thread([this] { Run(); });
}

OutboxWriter::~OutboxWriter() { Stop(); }

void OutboxWriter::Hand(std::string& record) {
    std::unique_lock lock(m_mutex);
    if (m_stopped) {
        // No thread any more (quitting): commit here, the caller's promise is the same.
        std::vector<std::string> one{std::move(record)};
        lock.unlock();
        record.clear();
        int64_t dropped = 0;
        ++m_handed;
        if (m_outbox.Append(one, dropped)) ++m_stored;
        if (dropped > 0 && m_onDropped) m_onDropped(dropped);
        return;
    }
    int64_t dropped = 0;
    if (m_waiting.size() >= m_maxWaiting) {
        // The outbox's bound would drop it at the commit anyway.
        m_spare.push_back(std::move(m_waiting.front()));
        m_waiting.erase(m_waiting.begin());
        ++m_stored;  // counted as dealt with, so waiters do not wait for a record that is gone
        dropped = 1;
    }
    m_waiting.push_back(std::move(record));
    if (!m_spare.empty()) {
        record = std::move(m_spare.back());
        m_spare.pop_back();
    }
    record.clear();
    ++m_handed;
    lock.unlock();
    m_wake.notify_one();
    if (dropped > 0 && m_onDropped) m_onDropped(dropped);
}

bool OutboxWriter::WaitStored(uint64_t upTo, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_storedCv.wait_until(lock, deadline, [&] { return m_stored.load() >= upTo; });
}

void OutboxWriter::Run() {
    std::vector<std::string> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty()) break;  // stopping, and everything is committed
        batch.swap(m_waiting);
        lock.unlock();
        int64_t dropped = 0;
        bool ok = m_outbox.Append(batch, dropped);
        lock.lock();
        if (!ok) {
            // Keep them, in front of anything handed over meanwhile, and try again shortly.
            for (auto& record : m_waiting) batch.push_back(std::move(record));
            m_waiting.swap(batch);
            batch.clear();
            if (m_stopping) break;  // the outbox cannot take them; quitting must not hang
            m_wake.wait_for(lock, RETRY_AFTER_FAILURE, [&] { return m_stopping; });
            continue;
        }
        m_stored += batch.size();
        // Enough spare buffers for a busy frame; a burst's worth is given back to the heap.
        for (auto& record : batch)
            if (m_spare.size() < MAX_SPARE) m_spare.push_back(std::move(record));
        batch.clear();
        lock.unlock();
        m_storedCv.notify_all();
        if (dropped > 0 && m_onDropped) m_onDropped(dropped);
        if (m_onStored) m_onStored();
        lock.lock();
    }
    m_stopped = true;
}

void OutboxWriter::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    m_stopped = true;
}

}  // namespace Engine
