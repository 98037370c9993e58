#include "platform/runtime/Dispatcher.h"

#include <algorithm>

namespace Engine {

namespace {
thread_local std::weak_ptr<DispatchQueue> t_current;
constexpr int MAX_ROUNDS_PER_DRAIN = 64;
}  // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::Current() { return t_current.lock(); }
void DispatchQueue::SetCurrent(std::weak_ptr<DispatchQueue> queue) { t_current = std::move(queue); }

void DispatchQueue::Post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_ready.push_back(std::move(work));
}

void DispatchQueue::PostAfter(double realSeconds, std::function<void()> work) {
    std::lock_guard lock(m_mutex);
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
        if (batch.empty()) break;
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
    return ran;
}

}  // namespace Engine
