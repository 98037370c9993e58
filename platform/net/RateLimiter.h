#pragma once
// Token bucket: `rate` messages per second on average, bursts up to `burst`.

#include <algorithm>

namespace Engine {

class RateLimiter {
public:
    RateLimiter() = default;
    RateLimiter(double rate, double burst, double now) : m_rate(rate), m_burst(burst), m_tokens(burst), m_last(now) {}

    bool Take(double now) {
        if (now > m_last) {
            m_tokens = std::min(m_burst, m_tokens + (now - m_last) * m_rate);
            m_last = now;
        }
        if (m_tokens < 1.0) return false;
        m_tokens -= 1.0;
        return true;
    }

    // Whether the bucket has refilled by `now`: forgetting it then changes nothing.
    bool Full(double now) const { return m_tokens + (now - m_last) * m_rate >= m_burst; }

private:
    double m_rate = 0;
    double m_burst = 0;
    double m_tokens = 0;
    double m_last = 0;
};

}  // namespace Engine
