/*
 * Posted work and timers wait under one mutex, and Drain moves the due ones into a local batch and
 * runs them unlocked, so a job can post more work without blocking on itself. Suspended coroutines
 * wait in a map keyed by record address: Resume takes its record out through Forget, while
 * DestroySuspended swaps the whole map out and destroys the frames. The record's handle decides
 * who may act on a frame, since only the caller that exchanges it for null gets the address.
 */
#include "platform/runtime/Dispatcher.h"

#include <algorithm>

namespace Engine {

namespace {
thread_local std::weak_ptr<DispatchQueue> t_current;
constexpr int MAX_ROUNDS_PER_DRAIN = 64;
// A frame's destructors may suspend further coroutines; a bound keeps a pathological chain from
// holding the teardown forever.
constexpr int MAX_ROUNDS_PER_TEARDOWN = 64;
}  // namespace

void SuspendedCoroutine::Resume() {
    void* address = m_handle.exchange(nullptr);
    if (!address) return;
    // The map may hold the last reference to this record, and Forget erases that entry. Keeping
    // the reference here lets the record outlive the resumed code, which may drop its own.
    std::shared_ptr<SuspendedCoroutine> keep;
    if (auto queue = m_queue.lock()) keep = queue->Forget(this);
    std::coroutine_handle<>::from_address(address).resume();
}

void SuspendedCoroutine::Destroy() {
    if (void* address = m_handle.exchange(nullptr)) std::coroutine_handle<>::from_address(address).destroy();
}

std::shared_ptr<SuspendedCoroutine> DispatchQueue::Suspend(std::coroutine_handle<> handle) {
    // The record points back weakly because the queue's map owns it; a strong pointer would form a
    // cycle that keeps both alive.
    auto suspended = std::make_shared<SuspendedCoroutine>(handle, weak_from_this());
    std::lock_guard lock(m_mutex);
    m_suspended.emplace(suspended.get(), suspended);
    return suspended;
}

std::shared_ptr<SuspendedCoroutine> DispatchQueue::Forget(const SuspendedCoroutine* suspended) {
    std::lock_guard lock(m_mutex);
    auto it = m_suspended.find(suspended);
    if (it == m_suspended.end()) return nullptr;
    auto kept = std::move(it->second);
    m_suspended.erase(it);
    return kept;
}

void DispatchQueue::DestroySuspended() {
    for (int round = 0; round < MAX_ROUNDS_PER_TEARDOWN; ++round) {
        std::unordered_map<const SuspendedCoroutine*, std::shared_ptr<SuspendedCoroutine>> batch;
        {
            // Only the swap is locked. Destructors in a frame may call Suspend, which takes this
            // same non-recursive mutex, and what they add is picked up by the next round.
            std::lock_guard lock(m_mutex);
            batch.swap(m_suspended);
        }
        if (batch.empty()) return;
        for (auto& [_, suspended] : batch) suspended->Destroy();
    }
}

size_t DispatchQueue::SuspendedCount() const {
    std::lock_guard lock(m_mutex);
    return m_suspended.size();
}

std::shared_ptr<DispatchQueue> DispatchQueue::Current() { return t_current.lock(); }
void DispatchQueue::SetCurrent(std::weak_ptr<DispatchQueue> queue) { t_current = std::move(queue); }

void DispatchQueue::Post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_ready.push_back(std::move(work));
}

void DispatchQueue::PostAfter(double realSeconds, std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    // The clock is called with the mutex held, so it must not call back into this queue. The
    // rising order number separates timers that share a due time.
    m_timers.push_back({m_clock() + realSeconds, m_timerOrder++, std::move(work)});
}

void DispatchQueue::SetClock(RealClock clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

double DispatchQueue::Now() const {
    std::lock_guard lock(m_mutex);
    return m_clock();
}

bool DispatchQueue::HasPending() const {
    std::lock_guard lock(m_mutex);
    return !m_ready.empty() || !m_timers.empty();
}

int DispatchQueue::Drain() {
    int ran = 0;
    for (int round = 0; round < MAX_ROUNDS_PER_DRAIN; ++round) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(m_mutex);
            double now = m_clock();
            // Due timers run in the order they were set, before newly posted work.
            std::vector<Timer> due;
            // Timers not yet due stay in front. With now = 10 and due times 12, 9, 10, the 12
            // stays and the sort below gives 9, then 10; a timer due exactly now fires.
            auto split = std::stable_partition(m_timers.begin(), m_timers.end(),
                                               [now](const Timer& t) { return t.due > now; });
            std::move(split, m_timers.end(), std::back_inserter(due));
            m_timers.erase(split, m_timers.end());
            std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            for (auto& t : due) batch.push_back(std::move(t.work));
            for (auto& w : m_ready) batch.push_back(std::move(w));
            m_ready.clear();
        }
        // An empty round ends the drain early. Work left after the last allowed round stays queued
        // for the next call.
        if (batch.empty()) break;
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
    return ran;
}

}  // namespace Engine
