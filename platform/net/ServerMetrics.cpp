#include "platform/net/ServerMetrics.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/net/RoomServer.h"

#ifndef KNOCKOFF_VERSION
#define KNOCKOFF_VERSION "dev"
#endif

namespace Engine {

namespace {

// The schema's oneof fields by number (0: anything not listed).
constexpr const char* CLIENT_KINDS[] = {"other",       "state",       "rpc",          "event",       "ping",
                                        "hello",       "join_random", "create_room",  "leave_room",  "set_room_flags",
                                        "create_object", "destroy_object", "load_scene", "join_room", "rejoin_room"};
constexpr const char* SERVER_KINDS[] = {"other",          "state",          "rpc",         "event",
                                        "pong",           "welcome",        "joined",      "join_random_failed",
                                        "create_room_failed", "player_entered", "player_left", "host_changed",
                                        "room_flags",     "object_created", "object_destroyed", "scene_load",
                                        "left_room",      "state_batch",    "join_room_failed", "redirect"};
constexpr const char* REFUSAL_CAUSES[] = {"no_match", "draining", "invalid", "other"};
static_assert(std::size(REFUSAL_CAUSES) == size_t(RefusalCause::Count));
// Room modes are the scenes clients load: any name, so only the first few get a label of their own.
constexpr size_t MAX_MODE_LABELS = 16;

int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Escape(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

class Writer {
public:
    void Family(std::string_view name, std::string_view type, std::string_view help) {
        fmt::format_to(std::back_inserter(m_out), "# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
    }
    template <class T>
    void Sample(std::string_view name, std::string_view labels, T value) {
        if (labels.empty()) fmt::format_to(std::back_inserter(m_out), "{} {}\n", name, value);
        else fmt::format_to(std::back_inserter(m_out), "{}{{{}}} {}\n", name, labels, value);
    }
    template <class T>
    void One(std::string_view name, std::string_view type, std::string_view help, T value) {
        Family(name, type, help);
        Sample(name, "", value);
    }
    // A counter family with one sample per message kind; kinds past the counters' end are not written.
    template <size_t N, class Counts>
    void ByKind(std::string_view name, std::string_view help, const char* const (&kinds)[N], const Counts& counts) {
        Family(name, "counter", help);
        for (size_t k = 0; k < N && k < counts.size(); ++k)
            Sample(name, fmt::format("kind=\"{}\"", kinds[k]), counts[k]);
    }
    template <class Counts>
    void Histogram(std::string_view name, std::string_view help, const double* bounds, size_t n, const Counts& counts,
                   double sum) {
        Family(name, "histogram", help);
        uint64_t cumulative = 0;
        for (size_t i = 0; i <= n; ++i) {
            cumulative += uint64_t(counts[i]);
            std::string le = i < n ? fmt::format("{}", bounds[i]) : "+Inf";
            fmt::format_to(std::back_inserter(m_out), "{}_bucket{{le=\"{}\"}} {}\n", name, le, cumulative);
        }
        fmt::format_to(std::back_inserter(m_out), "{}_sum {}\n{}_count {}\n", name, sum, name, cumulative);
    }
    std::string Take() { return std::move(m_out); }

private:
    std::string m_out;
};

// utime + stime of this process in seconds, and its resident bytes (from /proc).
void ProcessFigures(double& cpuSeconds, double& residentBytes, double& virtualBytes, double& startTime, int& fds) {
    cpuSeconds = residentBytes = virtualBytes = startTime = 0;
    fds = 0;
    long ticks = sysconf(_SC_CLK_TCK);
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close != std::string::npos && ticks > 0) {
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        // Fields from the third on: state is 3, utime 14, stime 15, starttime 22, vsize 23, rss 24.
        unsigned long long utime = 0, stime = 0, start = 0, vsize = 0;
        long long rss = 0;
        for (int i = 3; i <= 24 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
            if (i == 22) start = std::stoull(field);
            if (i == 23) vsize = std::stoull(field);
            if (i == 24) rss = std::stoll(field);
        }
        cpuSeconds = double(utime + stime) / double(ticks);
        residentBytes = double(rss) * double(sysconf(_SC_PAGESIZE));
        virtualBytes = double(vsize);
        std::ifstream uptime("/proc/uptime");
        double up = 0;
        if (uptime >> up) startTime = WallSeconds() - up + double(start) / double(ticks);
    }
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++fds;
}

}  // namespace

ServerMetrics::ServerMetrics() : m_startedAt(WallSeconds()) {}

void ServerMetrics::Publish(const RoomServer& server, size_t halfOpen, bool directoryReachable) {
    m_draining.store(server.Draining(), std::memory_order_relaxed);
    m_ready.store(directoryReachable && !server.Draining(), std::memory_order_relaxed);
    m_publishedAtMicros.store(NowMicros(), std::memory_order_relaxed);
    std::unique_lock lock(m_snapshotMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;  // a scrape is reading: the next tick publishes
    Snapshot& s = m_snapshot;
    s.counters = m_counters;
    s.stats = server.Stats();
    s.peers = server.PeerCount();
    s.halfOpen = halfOpen;
    s.busy = server.BusyRatio();
    s.draining = server.Draining();
    s.participants = 0;
    s.bufferEntries = s.bufferBytes = 0;
    s.bufferEntriesLimit = server.Config().maxRoomBufferEntries;
    s.bufferBytesLimit = server.Config().maxRoomBufferBytes;
    for (auto& [key, count] : s.rooms) count = 0;
    server.ForEachRoom([&](const ServerRoom& room) {
        s.participants += room.ActiveCount();
        s.bufferEntries += room.BufferedCount();
        s.bufferBytes += room.BufferedBytes();
        std::string mode = room.Scene().empty() ? "none" : room.Scene();
        auto key = std::make_pair(room.Capacity(), mode);
        auto found = s.rooms.find(key);
        if (found == s.rooms.end() && s.rooms.size() >= MAX_MODE_LABELS * 4) key.second = "other";
        ++s.rooms[key];
    });
    // Rooms of a kind gone for good leave the list (a zero stays while other kinds are few).
    if (s.rooms.size() > MAX_MODE_LABELS)
        std::erase_if(s.rooms, [](const auto& entry) { return entry.second == 0; });
}

double ServerMetrics::SincePublish() const {
    int64_t at = m_publishedAtMicros.load(std::memory_order_relaxed);
    if (at == 0) return 1e9;
    return double(NowMicros() - at) / 1e6;
}

std::string ServerMetrics::Render() const {
    Snapshot s;
    {
        std::lock_guard lock(m_snapshotMutex);
        s = m_snapshot;
    }
    Writer w;
    w.Family("knockoff_build_info", "gauge", "The build of this server (always 1).");
    w.Sample("knockoff_build_info", fmt::format("version=\"{}\",protocol=\"{}\"", KNOCKOFF_VERSION, PROTOCOL_VERSION), 1);
    w.One("knockoff_uptime_seconds", "gauge", "Seconds since the server started.", WallSeconds() - m_startedAt);
    w.One("knockoff_draining", "gauge", "1 while the node drains: it takes no new rooms.", s.draining ? 1 : 0);

    w.One("knockoff_peers_connected", "gauge", "Connected peers.", s.peers);
    w.One("knockoff_peers_half_open", "gauge", "Connection attempts not yet completed.", s.halfOpen);
    w.One("knockoff_connections_total", "counter", "Connections accepted.", s.stats.connections);

    w.Family("knockoff_rooms", "gauge", "Open rooms by capacity and mode (the scene their host loaded).");
    if (s.rooms.empty()) w.Sample("knockoff_rooms", "capacity=\"0\",mode=\"none\"", 0);
    for (auto& [key, count] : s.rooms)
        w.Sample("knockoff_rooms", fmt::format("capacity=\"{}\",mode=\"{}\"", key.first, Escape(key.second)), count);
    w.One("knockoff_participants", "gauge", "Active participants over all rooms.", s.participants);

    w.ByKind("knockoff_messages_received_total", "Messages received from peers, by kind.", CLIENT_KINDS,
             s.counters.messagesIn);
    w.ByKind("knockoff_received_bytes_total", "Bytes of the messages received from peers, by kind.", CLIENT_KINDS,
             s.counters.bytesIn);
    w.ByKind("knockoff_messages_sent_total", "Messages sent to peers (one per recipient), by kind.", SERVER_KINDS,
             s.counters.messagesOut);
    w.ByKind("knockoff_sent_bytes_total", "Bytes of the messages sent to peers, by kind.", SERVER_KINDS,
             s.counters.bytesOut);

    w.Family("knockoff_messages_dropped_total", "counter", "Messages dropped, by cause.");
    for (size_t r = 0; r < size_t(DropReason::Count); ++r)
        w.Sample("knockoff_messages_dropped_total", fmt::format("cause=\"{}\"", DropReasonName(DropReason(r))),
                 s.stats.drops[r]);
    w.Family("knockoff_rate_limited_messages_total", "counter",
             "Messages over a rate limit, by the limit (a peer's own, or its room's).");
    w.Sample("knockoff_rate_limited_messages_total", "limit=\"peer\"", s.counters.rateLimitedPeer);
    w.Sample("knockoff_rate_limited_messages_total", "limit=\"room\"", s.counters.rateLimitedRoom);
    w.Family("knockoff_kicks_total", "counter", "Peers the server disconnected, by cause.");
    for (size_t c = 0; c < s.counters.kicks.size(); ++c) {
        const char* name = DisconnectCauseName(DisconnectCause(c));
        if (std::string_view(name) == "Unknown") continue;
        w.Sample("knockoff_kicks_total", fmt::format("cause=\"{}\"", name), s.counters.kicks[c]);
    }
    w.Family("knockoff_seat_refusals_total", "counter", "Room requests answered with a refusal, by cause.");
    for (size_t c = 0; c < size_t(RefusalCause::Count); ++c)
        w.Sample("knockoff_seat_refusals_total", fmt::format("cause=\"{}\"", REFUSAL_CAUSES[c]), s.counters.refusals[c]);

    w.One("knockoff_room_buffer_entries", "gauge", "Entries kept for later arrivals, over all rooms.", s.bufferEntries);
    w.One("knockoff_room_buffer_bytes", "gauge", "Bytes kept for later arrivals, over all rooms.", s.bufferBytes);
    w.One("knockoff_room_buffer_entries_limit", "gauge", "Entries one room may keep.", s.bufferEntriesLimit);
    w.One("knockoff_room_buffer_bytes_limit", "gauge", "Bytes one room may keep.", s.bufferBytesLimit);

    const auto& rtt = m_directory.roundTrip;
    std::array<uint64_t, 11> rttCounts{};
    for (size_t i = 0; i < rttCounts.size(); ++i) rttCounts[i] = rtt.counts[i].load(std::memory_order_relaxed);
    w.Histogram("knockoff_directory_round_trip_seconds", "Round trips to the room directory.", rtt.bounds.data(),
                rtt.bounds.size(), rttCounts, double(rtt.sumMicros.load(std::memory_order_relaxed)) / 1e6);
    w.One("knockoff_directory_errors_total", "counter", "Directory requests that failed or found it unreachable.",
          m_directory.errors.load(std::memory_order_relaxed));

    const auto& batch = s.counters.stateBatch;
    w.Histogram("knockoff_state_batch_relays", "State relays per datagram when held streams leave together.",
                batch.bounds.data(), batch.bounds.size(), batch.counts, batch.sum);
    const auto& lag = s.counters.loopLag;
    w.Histogram("knockoff_loop_lag_seconds", "How late the server loop's periodic checks ran.", lag.bounds.data(),
                lag.bounds.size(), lag.counts, lag.sum);
    w.One("knockoff_loop_busy_ratio", "gauge", "Share of the loop's time not spent waiting for input.", s.busy);

    double cpu, resident, virtualBytes, start;
    int fds;
    ProcessFigures(cpu, resident, virtualBytes, start, fds);
    w.One("process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.", cpu);
    w.One("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.", resident);
    w.One("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.", virtualBytes);
    w.One("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.", start);
    w.One("process_open_fds", "gauge", "Number of open file descriptors.", fds);
    return w.Take();
}

}  // namespace Engine
