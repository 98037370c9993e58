#pragma once
// A cap on repeated warnings about what one remote participant sends: a few lines per sender and
// interval, the rest counted and summed up once the interval is over. A peer's messages are
// not ours to choose, so neither is how often they would be logged.
//
// The sender is whatever key stays the same across the remote side's attempts: an actor within
// a room, or an IP address on the server, where a reconnect would otherwise start a fresh cap.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace Engine {

template <class Sender>
class BasicWarningLimiter {
public:
    explicit BasicWarningLimiter(int linesPerInterval = 5, double interval = 10.0)
        : m_lines(linesPerInterval), m_interval(interval) {}

    // Whether a warning about `sender` may be written now; otherwise it is counted.
    bool Allow(const Sender& sender, double now);
    // For each sender whose interval is over with warnings held back: summary(sender, count).
    void Flush(double now, const std::function<void(const Sender& sender, uint64_t held)>& summary);

    int LinesPerInterval() const { return m_lines; }
    double Interval() const { return m_interval; }

private:
    struct Window {
        double start = 0;
        int written = 0;
        uint64_t held = 0;
    };

    int m_lines;
    double m_interval;
    std::unordered_map<Sender, Window> m_windows;  // by sender, while it has a window open
};

using WarningLimiter = BasicWarningLimiter<int>;
using AddressWarningLimiter = BasicWarningLimiter<std::string>;

extern template class BasicWarningLimiter<int>;
extern template class BasicWarningLimiter<std::string>;

}  // namespace Engine
