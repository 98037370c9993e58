#pragma once
// A rate for lines of routine kinds (rooms created, joined, left, closed; peers connected and
// disconnected): up to `rate` a second
// on average and `burst` at once they are written; past it each is counted by its kind and the
// counts are summed up in one line per interval. A quiet server logs every line; a churning or
// fuzzed one cannot fill the disk with them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/net/RateLimiter.h"

namespace Engine {

class LogRateCap {
public:
    // `what` names the lines in the summary ("room lines").
    LogRateCap(std::string what, double rate, double burst, double interval)
        : m_what(std::move(what)), m_bucket(rate, burst, 0), m_rate(rate), m_interval(interval) {}

    // Whether a line of that kind may be written now; otherwise it is counted.
    bool Allow(const char* kind, double now);
    // Once the interval is over with lines held back: the line that sums them up ("" otherwise).
    std::string Flush(double now);

    uint64_t HeldTotal() const { return m_heldTotal; }

private:
    std::string m_what;
    RateLimiter m_bucket;
    double m_rate;
    double m_interval;
    double m_intervalStart = 0;
    std::map<std::string, uint64_t> m_held;  // by kind, in this interval
    uint64_t m_heldTotal = 0;
};

}  // namespace Engine
