#pragma once
// Holds the state relays bound for each participant for a short window, so that several leave
// in one datagram, while the node is loaded enough for that to pay; and measures that load.
// It sends through the transport itself and answers with how many messages left; it knows
// nothing of rooms or of the server.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/NetClock.h"
#include "platform/net/ServerConfig.h"
#include "platform/net/Transport.h"

namespace Engine {

class ServerMetrics;

class StateBatcher {
public:
    // `clock` is the server's: the load is measured in the time it keeps.
    StateBatcher(ServerTransport& transport, const ServerConfig& config, NetClock clock);

    // Whether relays into a room of that many active participants are held now rather than sent.
    bool Holds(int activeInRoom) const;
    // Holds an encoded ServerMessage{state} for the peer. Returns the messages that left: a batch
    // that would outgrow a datagram leaves first.
    uint64_t Hold(PeerId peer, const std::shared_ptr<const std::string>& relay);
    // Sends the batches whose window is over; returns the messages that left.
    uint64_t ReleaseDue();
    // What is held for the peer goes nowhere: it left its room, or the server.
    void Discard(PeerId peer);

    // One turn of the server's loop: over each half-second window, the share of time the loop did
    // not spend waiting for input (the transport's count) decides whether the node is busy.
    void MeasureLoad();
    double BusyRatio() const { return m_busyRatio; }
    // Batch sizes and bytes sent are counted there too (null: nowhere).
    void SetMetrics(ServerMetrics* metrics) { m_metrics = metrics; }
    bool IsBusy() const { return m_busy; }

private:
    struct Held {
        std::vector<std::shared_ptr<const std::string>> relays;
        size_t bytes = 0;
        uint64_t batch = 0;  // which batch this is; a flush of a batch that left early has no say
    };
    struct Flush {
        double due;
        PeerId peer;
        uint64_t batch;
    };

    uint64_t Release(PeerId peer);
    void Send(PeerId peer, const std::string& bytes);

    ServerTransport& m_transport;
    ServerConfig m_config;
    NetClock m_clock;
    std::vector<Held> m_held;  // by PeerId
    std::deque<Flush> m_flushes;  // in due order: every hold lasts the same window
    uint64_t m_nextBatch = 1;
    std::string m_batch;
    ServerMetrics* m_metrics = nullptr;

    bool m_measuring = false;
    double m_windowStart = 0;
    double m_waitedAtWindowStart = 0;
    double m_busyRatio = 0;
    bool m_busy = false;
};

}  // namespace Engine
