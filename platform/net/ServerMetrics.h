#pragma once
// What a room server counts for its operators, rendered in the Prometheus text format.
//
// The loop owns the counters and updates them with plain additions (no atomics, no locks); every
// tick it may Publish() a copy into the snapshot, under a mutex it only try-locks, so a scrape on
// another thread never holds the loop up: at worst one publish is skipped. Render() reads the
// snapshot. The directory's worker thread records its round trips into an atomic histogram of its
// own. Process figures (CPU, memory) are read from /proc at render time.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/net/Protocol.h"
#include "platform/net/ServerConfig.h"

namespace Engine {

class RoomServer;

// Fixed upper bounds (seconds, or counts), each observation counted in the first that holds it.
template <size_t N>
struct Histogram {
    std::array<double, N> bounds{};
    std::array<uint64_t, N + 1> counts{};  // the last: over every bound
    double sum = 0;

    void Observe(double value) {
        size_t i = 0;
        while (i < N && value > bounds[i]) ++i;
        ++counts[i];
        sum += value;
    }
};

// Safe to observe from another thread than the reader's.
template <size_t N>
struct AtomicHistogram {
    std::array<double, N> bounds{};
    std::array<std::atomic<uint64_t>, N + 1> counts{};
    std::atomic<uint64_t> sumMicros{0};

    void Observe(double seconds) {
        size_t i = 0;
        while (i < N && seconds > bounds[i]) ++i;
        counts[i].fetch_add(1, std::memory_order_relaxed);
        sumMicros.fetch_add(uint64_t(seconds * 1e6), std::memory_order_relaxed);
    }
};

// What a room directory tells the metrics (written on the directory's thread).
struct DirectoryMetrics {
    AtomicHistogram<10> roundTrip{{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1.0}};
    std::atomic<uint64_t> errors{0};
};

// Why a seat request was refused, for the metrics.
enum class RefusalCause : uint8_t { NoMatch, Draining, Invalid, Other, Count };

struct ServerCounters {
    static constexpr size_t KINDS = 32;  // message kinds by their field number in the schema
    std::array<uint64_t, KINDS> messagesIn{};
    std::array<uint64_t, KINDS> bytesIn{};
    std::array<uint64_t, KINDS> messagesOut{};
    std::array<uint64_t, KINDS> bytesOut{};
    std::array<uint64_t, 32> kicks{};  // by DisconnectCause
    std::array<uint64_t, size_t(RefusalCause::Count)> refusals{};
    uint64_t rateLimitedPeer = 0;
    uint64_t rateLimitedRoom = 0;
    Histogram<8> loopLag{{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25}};
    Histogram<7> stateBatch{{1, 2, 3, 4, 6, 8, 16}};
};

class ServerMetrics {
public:
    ServerMetrics();

    // ---- on the loop: one line per call site ----
    void CountIn(int kind, size_t bytes) { ++m_counters.messagesIn[Kind(kind)], m_counters.bytesIn[Kind(kind)] += bytes; }
    void CountOut(int kind, size_t bytes, size_t recipients) {
        m_counters.messagesOut[Kind(kind)] += recipients, m_counters.bytesOut[Kind(kind)] += bytes * recipients;
    }
    // A serialised ServerMessage sent to that many peers; its kind is its body's first tag.
    void CountSent(std::string_view bytes, size_t recipients) { CountOut(SentKind(bytes), bytes.size(), recipients); }
    void CountKick(DisconnectCause cause) { ++m_counters.kicks[size_t(cause) & 31]; }
    void CountRefusal(RefusalCause cause) { ++m_counters.refusals[size_t(cause)]; }
    void CountRateLimited(bool room) { ++(room ? m_counters.rateLimitedRoom : m_counters.rateLimitedPeer); }
    void ObserveLoopLag(double seconds) { m_counters.loopLag.Observe(seconds); }
    void ObserveStateBatch(size_t relays) { m_counters.stateBatch.Observe(double(relays)); }

    // Copies the counters and the server's state into the snapshot, unless a scrape holds it.
    // directoryReachable: false while the node's directory (if it has one) cannot be reached.
    void Publish(const RoomServer& server, size_t halfOpen, bool directoryReachable);

    // ---- any thread ----
    std::string Render() const;
    DirectoryMetrics& Directory() { return m_directory; }
    // Seconds since the loop last published (the loop is alive while this stays small).
    double SincePublish() const;
    bool Ready() const { return m_ready.load(std::memory_order_relaxed); }
    bool Draining() const { return m_draining.load(std::memory_order_relaxed); }

private:
    static int SentKind(std::string_view bytes) {
        if (bytes.empty()) return 0;
        uint32_t tag = uint8_t(bytes[0]) & 0x7f;
        if ((uint8_t(bytes[0]) & 0x80) && bytes.size() > 1) tag |= uint32_t(uint8_t(bytes[1]) & 0x7f) << 7;
        return int(tag >> 3);
    }
    static size_t Kind(int kind) { return size_t(kind) < ServerCounters::KINDS ? size_t(kind) : 0; }

    struct Snapshot {
        ServerCounters counters;
        ServerStats stats;
        size_t peers = 0;
        size_t halfOpen = 0;
        int participants = 0;
        size_t bufferEntries = 0;
        size_t bufferBytes = 0;
        size_t bufferEntriesLimit = 0;
        size_t bufferBytesLimit = 0;
        double busy = 0;
        bool draining = false;
        std::map<std::pair<uint32_t, std::string>, int> rooms;  // by capacity and mode
    };

    ServerCounters m_counters;
    DirectoryMetrics m_directory;
    mutable std::mutex m_snapshotMutex;
    Snapshot m_snapshot;
    std::atomic<int64_t> m_publishedAtMicros{0};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_draining{false};
    double m_startedAt;
};

}  // namespace Engine
