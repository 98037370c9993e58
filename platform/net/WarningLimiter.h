#pragma once
// A cap on repeated warnings about what one remote participant sends: a few lines per sender and
// interval, the rest counted and summed up once the interval is over. A peer's messages are
// not ours to choose, so neither is how often they would be logged.

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Engine {

class WarningLimiter {
public:
    explicit WarningLimiter(int linesPerInterval = 5, double interval = 10.0)
        : m_lines(linesPerInterval), m_interval(interval) {}

    // Whether a warning about `sender` may be written now; otherwise it is counted.
    bool Allow(int sender, double now);
    // For each sender whose interval is over with warnings held back: summary(sender, count).
    void Flush(double now, const std::function<void(int sender, uint64_t held)>& summary);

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
    std::unordered_map<int, Window> m_windows;  // by sender, while it has a window open
};

}  // namespace Engine
