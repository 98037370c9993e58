#pragma once
// Estimates the server's clock from round trips: each Pong gives the server time at some point
// within the round trip; the sample with the shortest round trip among the recent ones bounds
// the error best, so that one sets the offset.

#include <array>
#include <cstddef>

namespace Engine {

class ClockSync {
public:
    static constexpr size_t SAMPLES = 8;

    void Reset();
    // A first guess before any round trip (the Welcome's server time).
    void Seed(double serverTime, double localNow);
    // One round trip: the ping left at localSent, the server answered with serverTime, and the
    // answer arrived at localReceived (all seconds).
    void AddSample(double localSent, double serverTime, double localReceived);

    double ServerTime(double localNow) const { return localNow + m_offset; }
    double Offset() const { return m_offset; }
    double RoundTrip() const { return m_roundTrip; }  // of the sample in use; 0 before any
    size_t SampleCount() const { return m_count; }
    bool IsSeeded() const { return m_seeded; }

private:
    struct Sample {
        double roundTrip;
        double offset;
    };
    std::array<Sample, SAMPLES> m_samples{};
    size_t m_count = 0;
    size_t m_next = 0;
    double m_offset = 0;
    double m_roundTrip = 0;
    bool m_seeded = false;
};

}  // namespace Engine
