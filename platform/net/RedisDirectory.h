#pragma once
// The room directory on a Redis server, shared by every node started with --directory.
// One worker thread holds the connection: the server's loop only queues requests and picks up
// answers. Every step that reads and changes seats is one Lua script, so two nodes can never
// hand out the same seat; room names and tickets reach Redis only as script arguments.
//
// Keys (all under "knockoff:"): node:<id> (hash: address, load; expires unless the node's
// heartbeat renews it), nodes (set of ids), node:<id>:rooms (set), rooms (sorted set by
// creation time), room:<name> (hash: node, capacity, players, open, visible, created, and
// waiting and creator (its creator's ticket) while a room placed on its node is not opened yet),
// open:<capacity> (sorted set by creation time: the open, visible rooms with a free seat, which a
// seek reads a few of), refill (sorted set by hold expiry: the rooms out of their index only
// while held seats fill them), tickets:<name> (the seats held for players on their way, by
// expiry: released by the publish that counts the player), ticket:<ticket> (the room's name,
// expiring).
//
// A directory that cannot be reached answers every seat request with Unavailable (the node
// matchmakes locally), logs one warning line, and is retried with a growing delay; once back,
// the node's rooms are published again.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/RoomDirectory.h"

#include "platform/net/ServerMetrics.h"

struct redisContext;
struct redisReply;

namespace Engine {

class Logger;

struct RedisDirectoryOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 6379;
    std::string publicAddress;      // HOST:PORT players reach this node at
    double heartbeatTtl = 3.0;      // seconds the node's key lives without a heartbeat
    double heartbeatInterval = 1.0;
    double ticketTtl = 5.0;         // seconds a redirected player has to claim its seat
    double timeout = 1.0;           // seconds for connecting and for each command
    double maxRetryDelay = 8.0;     // the reconnect delay doubles up to this
    int seekLimit = 16;             // rooms one random seek reads at most
    // Seat requests and ticket claims waiting for the directory (or in its hands) at once; more
    // are answered Busy at once.
    int maxQueued = 256;
};

// "redis://HOST:PORT" (the port defaults to 6379). False with a reason otherwise.
bool ParseRedisUrl(const std::string& url, std::string& host, uint16_t& port, std::string& error);

class RedisDirectory final : public RoomDirectory {
public:
    RedisDirectory(Logger& log, RedisDirectoryOptions options);
    // Takes this node's rooms and key out of the directory (when it can) and stops the worker.
    ~RedisDirectory() override;
    RedisDirectory(const RedisDirectory&) = delete;
    RedisDirectory& operator=(const RedisDirectory&) = delete;

    // Starts the worker; it connects (and keeps retrying) on its own.
    void Start();
    // A random id, new for every start: a restarted node is a new node.
    const std::string& NodeId() const { return m_nodeId; }

    double TicketTtl() const override { return m_options.ticketTtl; }
    bool Available() const override { return m_available.load(); }
    bool Pending() const override { return m_inFlight.load() > 0; }
    void PublishRoom(const DirectoryRoom& room) override;
    void RemoveRoom(const std::string& name) override;
    void SetLoad(int participants) override;
    uint64_t RequestSeat(const SeatRequest& request) override;
    uint64_t Claim(const std::string& room, const std::string& ticket) override;
    void ReleaseSeat(const std::string& room, const std::string& ticket) override;
    bool PollSeat(SeatAnswer& out) override;
    bool PollClaim(ClaimAnswer& out) override;
    void Withdraw() override;
    // Round trips and errors go there too (null: nowhere). Set before Start.
    void SetMetrics(DirectoryMetrics* metrics) { m_metrics = metrics; }

private:
    struct Job {
        enum class Type { Publish, Remove, Seat, Claim, Release, Withdraw };
        Type type = Type::Publish;
        uint64_t id = 0;
        DirectoryRoom room;
        SeatRequest seat;
        std::string name;
        std::string ticket;
    };

    void Run();
    bool Connect();
    // One warning per outage: the first time the directory cannot be reached, or is lost.
    void Unreachable(const std::string& why);
    void Lost(const std::string& why);
    // Runs a script with these arguments; null (connection dropped and logged) on an I/O error.
    redisReply* Eval(const char* script, const std::vector<std::string>& args);
    void Execute(Job& job);
    void Heartbeat();
    void Republish();
    void Unregister();
    void AnswerUnavailable(const Job& job);
    void AnswerSeat(SeatAnswer answer);
    void AnswerClaim(ClaimAnswer answer);
    uint64_t Enqueue(Job job);
    // A seat request or claim the queue has no room for: answered Busy at once.
    uint64_t Refuse(Job job);

    Logger& m_log;
    RedisDirectoryOptions m_options;
    std::string m_nodeId;
    redisContext* m_context = nullptr;  // worker thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::deque<SeatAnswer> m_seatAnswers;
    std::deque<ClaimAnswer> m_claimAnswers;
    std::map<std::string, DirectoryRoom> m_published;  // what a reconnect publishes again
    uint64_t m_nextId = 1;
    bool m_stop = false;
    bool m_loadChanged = false;

    std::atomic<bool> m_available{false};
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_load{0};
    bool m_warned = false;  // one warning line per outage
    std::atomic<bool> m_withdrawn{false};  // draining: no heartbeat, nothing published again
    DirectoryMetrics* m_metrics = nullptr;
    std::thread m_worker;
};

}  // namespace Engine
