/*
 * Answers identifier requests with one fixed reply, on a schedule chosen at construction. Each
 * request is counted first, then answered before the call returns, handed to a new thread, or
 * queued until AnswerPending. The reply does not change after construction, so worker threads read
 * it without the mutex, which guards only the pending queue.
 */
#pragma once
// A scripted advertising-identifier source for tests: answers inline, from another thread after
// a chosen delay, or when the test says so.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device/AdvertisingId.h"

namespace Engine {

class FakeAdvertisingIdSource final : public AdvertisingIdSource {
public:
    struct Reply {
        std::string identifier;
        bool trackingEnabled = true;
        std::string error;
    };
    enum class Mode { Inline, OtherThread, Manual };

    explicit FakeAdvertisingIdSource(Reply reply, Mode mode = Mode::Inline,
                                     std::chrono::milliseconds delay = std::chrono::milliseconds(0))
        : m_reply(std::move(reply)), m_mode(mode), m_delay(delay) {}
    ~FakeAdvertisingIdSource() override {
        // Worker threads use this object's members, so they must finish before those are
        // destroyed. Destruction therefore waits out any remaining delay and callback.
        for (auto& t : m_threads) t.join();
    }

    bool RequestAdvertisingIdentifierAsync(Callback callback) override {
        ++m_requests;
        switch (m_mode) {
            case Mode::Inline: callback(m_reply.identifier, m_reply.trackingEnabled, m_reply.error); break;
            case Mode::OtherThread:
                m_threads.emplace_back([this, callback = std::move(callback)] {
                    std::this_thread::sleep_for(m_delay);
                    callback(m_reply.identifier, m_reply.trackingEnabled, m_reply.error);
                    // Set after the callback returns, so a test woken by the callback itself may
                    // still read false for a moment.
                    m_answeredFromThread = true;
                });
                break;
            case Mode::Manual: {
                std::lock_guard lock(m_mutex);
                m_pending.push_back(std::move(callback));
                break;
            }
        }
        return true;
    }

    // Manual mode: answers every pending request on the calling thread; returns how many.
    int AnswerPending() {
        // The queue is swapped out under the lock and the callbacks run without it. A callback can
        // then make another request without deadlocking on the mutex; that request waits for the
        // next AnswerPending and is not in this count.
        std::vector<Callback> pending;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_pending);
        }
        for (auto& callback : pending) callback(m_reply.identifier, m_reply.trackingEnabled, m_reply.error);
        return int(pending.size());
    }

    int Requests() const { return m_requests; }
    bool AnsweredFromThread() const { return m_answeredFromThread; }

private:
    Reply m_reply;
    Mode m_mode;
    std::chrono::milliseconds m_delay;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_answeredFromThread{false};
    std::mutex m_mutex;
    std::vector<Callback> m_pending;
    std::vector<std::thread> m_threads;
};

}  // namespace Engine
