#pragma once
// Scripted tracking-permission functions for tests: a settable status, and prompts that stay
// open until the test answers them (on its own thread or another one).

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/device/TrackingAuthorization.h"

namespace Engine {

class FakeTrackingAuthorization final : public TrackingAuthorizationFunctions {
public:
    explicit FakeTrackingAuthorization(int status = 0) : m_status(status) {}

    int GetTrackingAuthorizationStatus() override {
        ++m_statusReads;
        return m_status;
    }
    void RequestTrackingAuthorization(std::function<void()> reply) override {
        std::lock_guard lock(m_mutex);
        ++m_prompts;
        m_pending.push_back(std::move(reply));
    }

    // The user answers every open prompt: the status becomes `status`, then each reply runs.
    int Answer(int status) {
        std::vector<std::function<void()>> pending;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_pending);
        }
        m_status = status;
        for (auto& reply : pending) reply();
        return int(pending.size());
    }

    void SetStatus(int status) { m_status = status; }
    int Prompts() const { return m_prompts; }
    int StatusReads() const { return m_statusReads; }

private:
    std::atomic<int> m_status;
    std::atomic<int> m_prompts{0};
    std::atomic<int> m_statusReads{0};
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_pending;
};

}  // namespace Engine
