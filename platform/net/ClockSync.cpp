#include "platform/net/internal/ClockSync.h"

#include <cmath>

namespace Engine {

void ClockSync::Reset() { *this = ClockSync{}; }

void ClockSync::Seed(double serverTime, double localNow) {
    if (m_count > 0 || !std::isfinite(serverTime)) return;
    m_offset = serverTime - localNow;
    m_seeded = true;
}

void ClockSync::AddSample(double localSent, double serverTime, double localReceived) {
    double roundTrip = localReceived - localSent;
    if (!(roundTrip >= 0) || !std::isfinite(serverTime)) return;  // not an answer to a ping of ours
    // The server read its clock somewhere within the trip; halfway is the least-error guess.
    m_samples[m_next] = Sample{roundTrip, serverTime + roundTrip / 2 - localReceived};
    m_next = (m_next + 1) % SAMPLES;
    if (m_count < SAMPLES) ++m_count;
    const Sample* best = &m_samples[0];
    for (size_t i = 1; i < m_count; ++i)
        if (m_samples[i].roundTrip < best->roundTrip) best = &m_samples[i];
    m_offset = best->offset;
    m_roundTrip = best->roundTrip;
    m_seeded = true;
}

}  // namespace Engine
